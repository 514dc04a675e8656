#pragma once

#include <memory>

class QMainWindow;

namespace kestrine {

class SecureStore;

// The application's window, as main shows it: its content is a plain page that stands for the
// held first frame until the root view replaces it.
[[nodiscard]] std::unique_ptr<QMainWindow> createMainWindow();

// The whole start-up, once the event loop runs: logging and the crash line, the environment, the
// core and window services, the theme, the screens' routes, the root view, and the network step
// in the background. Call once per process, after createMainWindow. The account's secrets go to
// secureStore, or to the desktop keychain when none is given.
void startApplication(QMainWindow &window, std::shared_ptr<SecureStore> secureStore = {});

// What runs after the event loop ended: list writes still running finish, then the log file is closed.
void finishApplication();

} // namespace kestrine
