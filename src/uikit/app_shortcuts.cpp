/*
 * Defines the shortcut combinations, a focus scope that passes unhandled key presses to a handler,
 * and the texts of the controls help. appShortcut and appBackShortcut build combinations that
 * matchesShortcut compares with key events after masking them to the four held modifiers.
 * keyboardHints, mouseHints and gestureHints build the translated help lines, and wide windows get
 * the side-panel rows. controlsHelpSections groups these lines into titled sections. All texts go
 * through the "Controls" translation context.
 */
#include "uikit/app_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>

namespace kestrine {

namespace {

// Only these four modifiers are compared. The keypad flag and any others are masked off, so a
// keypad key matches like the same key on the main rows.
constexpr auto kHeldModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

// Free functions have no QObject::tr, so the context is given explicitly.
QString tr(const char *text)
{
    return QApplication::translate("Controls", text);
}

} // namespace

QKeyCombination appShortcut(Qt::Key key)
{
    return QKeyCombination(Qt::ControlModifier, key);
}

QKeyCombination appBackShortcut()
{
    return QKeyCombination(Qt::AltModifier, Qt::Key_Left);
}

bool matchesShortcut(const QKeyEvent &event, QKeyCombination combination)
{
    // The masked modifiers must be equal, so extra keys held reject the match: Ctrl+Shift+F does
    // not match Ctrl+F. Auto-repeated presses are also KeyPress events, so they match too.
    return event.type() == QEvent::KeyPress && event.key() == combination.key()
           && (event.modifiers() & kHeldModifiers) == combination.keyboardModifiers();
}

AppShortcutScope::AppShortcutScope(Handler handler, QWidget *parent)
    : QWidget(parent)
    , _handler(std::move(handler))
{
    // StrongFocus lets the scope itself hold focus, so it still receives key presses when none of
    // its children has focus.
    setFocusPolicy(Qt::StrongFocus);
}

void AppShortcutScope::keyPressEvent(QKeyEvent *event)
{
    // An accepted press stops there. A press the handler declines goes to the QWidget handler,
    // which ignores it, so it moves on to the parent.
    if (_handler && _handler(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void AppShortcutScope::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is taken only when nothing has it or it lies outside this scope. A focused child, such
    // as a text field, keeps focus.
    const QWidget *focused = QApplication::focusWidget();
    if (!focused || (focused != this && !isAncestorOf(focused)))
        setFocus(Qt::OtherFocusReason);
}

QString shortcutText(const QString &key)
{
    return QStringLiteral("Ctrl+") + key;
}

QList<Hint> keyboardHints(bool wide)
{
    QList<Hint> hints;
    // The keys of this hint read "Ctrl+1 to Ctrl+4".
    hints.append({tr("Tarnel, Reference, Play, Profile. The tab you are on goes back to its first "
                     "screen."),
                  shortcutText(QStringLiteral("1")) + tr(" to ") + shortcutText(QStringLiteral("4"))});
    // Only wide windows list the settings, team events and side-panel shortcuts.
    if (wide) {
        hints.append({tr("Settings"), shortcutText(QStringLiteral("5"))});
        hints.append({tr("Team events"), shortcutText(QStringLiteral("6"))});
    }
    hints.append({tr("Search on this screen (Reference, Match History, Add units)."),
                  shortcutText(QStringLiteral("F"))});
    if (wide)
        hints.append({tr("Show or hide the side panel."), shortcutText(QStringLiteral("\\"))});
    hints.append({tr("Move between units, lists or matches. Home and End jump to the first and "
                     "last."),
                  tr("Up / Down")});
    // On wide windows the Enter and Esc texts also mention the side panel.
    hints.append({wide ? tr("Open the highlighted row (beside the list when the side panel is "
                            "shown).")
                       : tr("Open the highlighted row."),
                  tr("Enter")});
    hints.append({wide ? tr("Leave a text field, then close the side panel's open page, then close "
                            "a menu or dialog.")
                       : tr("Leave a text field, or close a menu or dialog."),
                  tr("Esc")});
    hints.append({tr("Back, as the system back button. Leaving a list editor saves it."),
                  tr("Alt+Left")});
    hints.append({tr("Move between buttons and fields."), tr("Tab")});
    return hints;
}

QList<Hint> mouseHints()
{
    // Right-click comes first, followed by the gesture hints in their "Drag" wording.
    QList<Hint> hints{{tr("The menu of a list, a unit or a match."), tr("Right-click")}};
    hints.append(gestureHints(true));
    return hints;
}

QList<Hint> gestureHints(bool mouse)
{
    // The verb is chosen once and joined to each translated fragment, so "Drag a list right" and
    // "Swipe a list right" share their texts.
    const QString verb = mouse ? tr("Drag") : tr("Swipe");
    return {
        {tr("View it."), verb + tr(" a list right")},
        {tr("Delete it (asks first)."), verb + tr(" a list left")},
        {tr("Remove it from the list (asks first). Notes and counters too."),
         verb + tr(" a unit left")},
        {tr("Duplicate it, when Swipe to Duplicate is on (Settings, List Building)."),
         verb + tr(" a unit right")},
        {tr("Reorder the lists in a folder (by the handle on the left) and Mathhammer targets."),
         tr("Hold and drag")},
        {tr("Reorder your hobby states."), tr("Drag a handle")},
        {tr("Stops ") + (mouse ? tr("drags") : tr("swipes"))
             + tr(" and back from leaving the list during a game."),
         tr("Lock (view list)")},
    };
}

QList<HintSection> controlsHelpSections(bool wide)
{
    // Sections come in this order: Keyboard, then Side panels on wide windows, then Mouse.
    QList<HintSection> sections{{keyboardHints(wide), tr("Keyboard")}};
    if (wide) {
        sections.append(
            {{{tr("Resize the side panel. It snaps to a third, a half or two thirds, and each "
                  "screen remembers its size."),
               tr("Drag the divider")},
              {tr("Back to the screen's usual split."), tr("Double-click the divider")},
              {tr("Show or hide the side panel (the split icon in the top bar). Each screen "
                  "remembers it."),
               tr("Side panel button")},
              {tr("Shows it in the side panel: its datasheet when the Datasheet tab is open, else "
                  "its editor."),
               tr("Click a unit")}},
             tr("Side panels")});
    }
    sections.append({mouseHints(), tr("Mouse")});
    return sections;
}

} // namespace kestrine
