#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrine {

class BusySpinner;
class SettingsAccountSession;

// The account section's content: a spinner while the status is checked; the signed-in account
// with "Log Out"; the expired notice; the login form. Parts show and hide as the session's
// values change, so the fields keep their focus and text.
class SettingsAccountView final : public QWidget
{
    Q_OBJECT
public:
    SettingsAccountView(std::shared_ptr<SettingsAccountSession> session, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *emailField() const { return _email; }
    [[nodiscard]] QLineEdit *passwordField() const { return _password; }
    [[nodiscard]] QPushButton *loginButton() const { return _login; }
    [[nodiscard]] QPushButton *logoutButton() const { return _logout; }
    [[nodiscard]] QString loggedInText() const;

    void login();
    void logout();

private:
    void refresh();

    std::shared_ptr<SettingsAccountSession> _session;
    BusySpinner *_spinner;
    QWidget *_signedIn;
    QLabel *_loggedInAs;
    QLabel *_emailLine;
    QWidget *_expired;
    QWidget *_form;
    QLineEdit *_email;
    QLineEdit *_password;
    QPushButton *_login;
    QPushButton *_logout;
};

} // namespace kestrine
