/*
 * Builds the account section from a spinner, the signed-in block, the expired notice and the login
 * form, all created once and then only shown or hidden. Every session value it follows, and the
 * auth state's expired flag when that service is registered, triggers refresh, which derives each
 * part's visibility and the login button's state from the current values. login and logout hand
 * the entered text or the request to the session and run it in the background; the view learns the
 * outcome only through the followed values.
 */
#include "settings/ui/settings_account_view.h"

#include "settings/settings_account_session.h"
#include "settings/settings_links.h"
#include "settings/ui/outside_pages.h"
#include "settings/ui/settings_rows.h"

#include "app/auth_session_state.h"
#include "foundation/app_snackbar.h"
#include "foundation/background_task.h"
#include "foundation/services.h"
#include "uikit/app_colors.h"
#include "uikit/app_icons.h"
#include "uikit/busy_spinner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

using settings_rows::plain;

// The account page address comes from the environment's links; failure only shows an error
// snackbar.
void launchAccountPage()
{
    if (!openOutsidePage(SettingsLinks::fromEnvironment().accountPage()))
        AppSnackbar::error(QStringLiteral("Error"), QStringLiteral("Could not launch website"));
}

} // namespace

// The signed-in labels and Log Out are children of _signedIn, and the email, password and Log In
// of _form, so hiding a container hides its parts with it.
SettingsAccountView::SettingsAccountView(std::shared_ptr<SettingsAccountSession> session, QWidget *parent)
    : QWidget(parent)
    , _session(std::move(session))
    , _spinner(new BusySpinner(28, this))
    , _signedIn(new QWidget(this))
    , _loggedInAs(plain(QString(), _signedIn))
    , _emailLine(plain(QString(), _signedIn))
    , _expired(new QWidget(this))
    , _form(new QWidget(this))
    , _email(new QLineEdit(_form))
    , _password(new QLineEdit(_form))
    , _login(new QPushButton(QStringLiteral("Log In"), _form))
    , _logout(new QPushButton(QStringLiteral("Log Out"), _signedIn))
{
    setObjectName(QStringLiteral("account_content_widget"));
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("account_content_stack"));
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_spinner, 0, Qt::AlignCenter);

    auto *signedInColumn = new QVBoxLayout(_signedIn);
    signedInColumn->setContentsMargins(0, 0, 0, 0);
    QFont bold = _loggedInAs->font();
    bold.setBold(true);
    _loggedInAs->setFont(bold);
    signedInColumn->addWidget(_loggedInAs);
    _emailLine->setProperty("role", QStringLiteral("secondary"));
    signedInColumn->addWidget(_emailLine);
    auto *signedInButtons = new QHBoxLayout;
    signedInButtons->addWidget(_logout);
    auto *manage = new QPushButton(QStringLiteral("Manage Account"), _signedIn);
    signedInButtons->addWidget(manage);
    signedInButtons->addStretch(1);
    signedInColumn->addLayout(signedInButtons);
    column->addWidget(_signedIn);

    auto *expiredRow = new QHBoxLayout(_expired);
    expiredRow->setContentsMargins(0, 4, 0, 4);
    auto *expiredIcon = new QLabel(_expired);
    // The warning icon is drawn at 20 px in the error text colour.
    expiredIcon->setPixmap(appIcon(AppIcon::syncProblem, AppColors::errorText(), 20).pixmap(20, 20));
    expiredRow->addWidget(expiredIcon, 0, Qt::AlignTop);
    QLabel *expiredText = plain(QStringLiteral("Your session has expired. Please sign in again below to resume syncing. "
                                               "Your lists and data are safe on this device."),
                                _expired);
    expiredText->setProperty("role", QStringLiteral("error"));
    expiredRow->addWidget(expiredText, 1);
    column->addWidget(_expired);

    _form->setObjectName(QStringLiteral("login_form"));
    auto *formColumn = new QVBoxLayout(_form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->addWidget(plain(QStringLiteral("Email"), _form));
    _email->setObjectName(QStringLiteral("email_field"));
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    formColumn->addWidget(_email);
    formColumn->addWidget(plain(QStringLiteral("Password"), _form));
    _password->setObjectName(QStringLiteral("password_field"));
    _password->setEchoMode(QLineEdit::Password);
    formColumn->addWidget(_password);
    auto *formButtons = new QHBoxLayout;
    _login->setProperty("role", QStringLiteral("primaryAction"));
    formButtons->addWidget(_login);
    auto *formManage = new QPushButton(QStringLiteral("Manage Account"), _form);
    formButtons->addWidget(formManage);
    formButtons->addStretch(1);
    formColumn->addLayout(formButtons);
    formColumn->addWidget(settings_rows::helpText(QStringLiteral("Please visit our website to create an account"), _form));
    column->addWidget(_form);

    connect(_email, &QLineEdit::returnPressed, _password, qOverload<>(&QWidget::setFocus));
    // Return in the password field logs in only when Log In is enabled, so it obeys the same lock
    // as the button.
    connect(_password, &QLineEdit::returnPressed, this, [this] {
        if (_login->isEnabled())
            login();
    });
    connect(_login, &QPushButton::clicked, this, &SettingsAccountView::login);
    connect(_logout, &QPushButton::clicked, this, &SettingsAccountView::logout);
    connect(manage, &QPushButton::clicked, this, [] { launchAccountPage(); });
    connect(formManage, &QPushButton::clicked, this, [] { launchAccountPage(); });

    // The new value is ignored; refresh rereads every value itself, so any one change yields a
    // consistent view.
    auto refreshOnChange = [this](const auto &) { refresh(); };
    settings_rows::follow<bool>(this, _session->isCheckingLoginStatus, refreshOnChange);
    settings_rows::follow<bool>(this, _session->isSigningIn, refreshOnChange);
    settings_rows::follow<bool>(this, _session->isLoggedIn, refreshOnChange);
    settings_rows::follow<QString>(this, _session->userEmail, refreshOnChange);
    settings_rows::follow<QString>(this, _session->username, refreshOnChange);
    // Expiry is read through the session in refresh; this follow only makes a change of the auth
    // state's flag trigger that reread.
    if (AuthSessionState *state = Services::tryFind<AuthSessionState>())
        settings_rows::follow<bool>(this, state->expired, refreshOnChange);
}

QString SettingsAccountView::loggedInText() const
{
    // isVisibleTo checks visibility relative to this view, so the text is returned even when the
    // view itself is not on screen; it is empty while not signed in.
    return _signedIn->isVisibleTo(this) ? _loggedInAs->text() : QString();
}

void SettingsAccountView::refresh()
{
    const bool checking = _session->isCheckingLoginStatus.value();
    const bool loggedIn = _session->isLoggedIn.value();
    // Expiry counts only while logged in.
    const bool expired = loggedIn && _session->isSessionExpired();
    const QString name = _session->username.value();
    const QString email = _session->userEmail.value();
    // A form being typed in stays through a status check, so it keeps its focus.
    const bool typing = _form->isVisible() && _form->isAncestorOf(QApplication::focusWidget());
    _spinner->setVisible(checking);
    _signedIn->setVisible(!checking && loggedIn);
    _expired->setVisible(!checking && expired);
    // Cases: checking and not typing hides it; logged in and not expired hides it; logged out
    // shows it; checking while typing in it keeps it; logged in but expired shows it beside the
    // signed-in block and the notice.
    _form->setVisible((!checking || typing) && (!loggedIn || expired || typing));
    // Falls back to the email when the name is empty: name "" and email "a@b" give "Logged in as:
    // a@b".
    _loggedInAs->setText(QStringLiteral("Logged in as: ") + (name.isEmpty() ? email : name));
    _emailLine->setText(QStringLiteral("Email: ") + email);
    // The separate email line appears only when both name and email are known, so the email is
    // never shown twice.
    _emailLine->setVisible(!name.isEmpty() && !email.isEmpty());
    const bool busy = _session->isSigningIn.value();
    // Log In is locked while signing in or checking status; during sign-in its label becomes an
    // ellipsis.
    _login->setEnabled(!busy && !checking);
    _login->setText(busy ? QStringLiteral("…") : QStringLiteral("Log In"));
}

void SettingsAccountView::login()
{
    // The fields' text goes to the session as typed, without trimming.
    startInBackground(_session->handleLogin(_email->text(), _password->text()), QStringLiteral("SettingsAccount"));
}

void SettingsAccountView::logout()
{
    startInBackground(_session->handleLogout(), QStringLiteral("SettingsAccount"));
}

} // namespace kestrine
