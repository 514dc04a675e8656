#pragma once

namespace kestrine {

// Makes accountService() create the cloud account (also registered as the game-data downloader's
// token source) and registers the remote switches and the maker of list sync services. Call before
// the application controller exists.
void installCloudAccount();

// Register the preference client, and the preference sync (started), unless registered already.
void registerPreferenceApi();
// Registers the list-sync client unless one is registered.
void registerListSyncApi();
void registerPreferenceSync();

} // namespace kestrine
