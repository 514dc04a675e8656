/*
 * Prepares game-data text for display. withBullets rewrites the bullet markers into one line per
 * item, ruleDialogHtml turns the result into HTML at the given point size, and
 * selectionRichTextLabel puts that HTML in a non-interactive wrapping label.
 */
#include "editor/ui/selection_rich_text.h"

#include "uikit/app_colors.h"
#include "uikit/rule_dialog.h"

#include <QLabel>
#include <QStringList>

namespace kestrine {
namespace {

const QString kBullet = QStringLiteral("\u2022 ");

// One bullet line per "■" item and per line that starts with "- ".
QString withBullets(const QString &text)
{
    // For example, "Rules■Move■Shoot" becomes "Rules", "• Move" and "• Shoot" on three lines; a
    // leading ■ leaves a blank first line, which is dropped below.
    QString marked = text;
    marked.replace(QChar(0x25A0), QStringLiteral("\n") + kBullet);
    QStringList lines = marked.split(u'\n');
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("- ")))
            line = kBullet + trimmed.mid(2).trimmed();
        else if (trimmed.startsWith(kBullet))
            line = kBullet + trimmed.mid(kBullet.size()).trimmed();
        while (line.endsWith(u' '))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.front().trimmed().isEmpty())
        lines.removeFirst();
    return lines.join(u'\n');
}

} // namespace

QString selectionRichTextHtml(const QString &text, double points)
{
    return ruleDialogHtml(withBullets(text), points);
}

QLabel *selectionRichTextLabel(const QString &text, double points, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("richText"));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    // Links are neither followed nor clickable; the raw text stays available in the label's
    // plainText property.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(selectionRichTextHtml(text, points));
    label->setProperty("plainText", text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2pt; background: transparent; border: none;")
                             .arg(AppColors::primaryText().name())
                             .arg(points));
    return label;
}

} // namespace kestrine
