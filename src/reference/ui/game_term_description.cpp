/*
 * Explains a rules term in a styled dialog. show asks the edition's provider for the term's
 * description, but only when that provider is catalogue-based. On success it builds a
 * TermDescriptionDialog over the context widget's window. The dialog shows the cleaned title as
 * both heading and window title, the text in a scrolling markup view, and one Close button.
 */
#include "reference/ui/game_term_description.h"

#include "reference/ui/markup_text.h"
#include "reference/ui/styled_text_view.h"

#include "foundation/text_utils.h"
#include "reference/catalogue_reference_provider.h"
#include "uikit/app_colors.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

TermDescriptionDialog::TermDescriptionDialog(const RuleContainer &description, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("termDescriptionDialog"));
    // The cleaned title is computed once and used for both the window title and the heading label.
    const QString title = TextUtils::cleanTextForDisplay(description.title);
    setWindowTitle(title);
    setMinimumWidth(280);
    setMaximumWidth(560);
    setStyleSheet(QStringLiteral("QDialog#termDescriptionDialog { background: %1; border: 1px solid %2;"
                                 " border-radius: 12px; }")
                      .arg(AppColors::cardBackground().name(QColor::HexArgb),
                           AppColors::tooltipBorder().name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(this);
    QLabel *heading = plainLabel(title, TextLook{16, AppColors::primaryText(), QFont::Bold}, this);
    heading->setObjectName(QStringLiteral("termTitle"));
    layout->addWidget(heading);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An empty text still gets a body line, so the dialog never opens with a blank area.
    const QString text = description.text.isEmpty() ? QStringLiteral("No description available.") : description.text;
    auto *body = new MarkupText(text, TextLook{14, AppColors::primaryText()});
    body->setObjectName(QStringLiteral("termText"));
    scroll->setWidget(body);
    // Stretch factor 1 hands all extra height to the scroll area, keeping the heading and button
    // row at their natural sizes.
    layout->addWidget(scroll, 1);
    auto *buttons = new QDialogButtonBox(this);
    // Close takes the reject role, so clicking it emits rejected, which is wired below to reject()
    // and closes the dialog.
    QPushButton *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    close->setFlat(true);
    close->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(AppColors::accentColor().name(QColor::HexArgb)));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QCoro::Task<bool> GameTermDescription::show(QPointer<QWidget> context, QString term, EditionReferenceSource source)
{
    // Any provider that is not catalogue-based, including a null one, fails the cast, and the task
    // returns false without any lookup.
    const auto catalogue = std::dynamic_pointer_cast<CatalogueReferenceProvider>(source.provider());
    if (!catalogue)
        co_return false;
    std::optional<RuleContainer> description = co_await catalogue->describeTerm(term);
    // context is a QPointer, so it reads null if the widget was destroyed while the lookup was
    // suspended. Checking it after the co_await keeps the dialog from being parented to a dead
    // window.
    if (!description || !context)
        co_return false;
    auto *dialog = new TermDescriptionDialog(*description, context->window());
    // Nothing keeps the pointer, so the dialog deletes itself when closed. open() returns at once,
    // so the task yields true without waiting for Close.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_return true;
}

} // namespace kestrine
