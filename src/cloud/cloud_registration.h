#pragma once

namespace kestrine {

// Makes accountService() create the cloud account (also registered as the game-data downloader's
// token source) and registers the remote switches. Call before the application controller exists.
void installCloudAccount();

// Register the preference client, and the preference sync (started), unless registered already.
void registerPreferenceApi();
void registerPreferenceSync();

} // namespace kestrine
