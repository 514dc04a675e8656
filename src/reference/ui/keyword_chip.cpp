/*
 * A push button showing one keyword. A click runs the given callback if there is one; otherwise it
 * starts a reference search for the keyword from this widget, passing the priority faction. A
 * std::exception thrown by either path is logged instead of escaping the click handler.
 */
#include "reference/ui/keyword_chip.h"

#include "reference/ui/reference_search_scope.h"
#include "reference/ui/styled_text_view.h"

#include "foundation/logging_service.h"
#include "uikit/app_colors.h"

namespace kestrine {

KeywordChip::KeywordChip(QString keyword, QString priorityFaction, std::function<void()> onTap, QWidget *parent)
    : QPushButton(parent)
    , _keyword(std::move(keyword))
    , _priorityFaction(std::move(priorityFaction))
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("keywordChip"));
    // "&" would mark a shortcut letter; the keyword shows as written.
    setText(QString(_keyword).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { %1 background: %2; border: 1px solid %3; border-radius: 10px;"
                                 " padding: 2px 8px; }")
                      .arg(lookStyle(TextLook{12, AppColors::darkText()}),
                           AppColors::chipBackground().name(QColor::HexArgb),
                           AppColors::cardBorder().name(QColor::HexArgb)));
    connect(this, &QPushButton::clicked, this, &KeywordChip::onClicked);
}

void KeywordChip::onClicked()
{
    try {
        // A supplied callback replaces the search entirely, even if it does nothing.
        if (_onTap) {
            _onTap();
            return;
        }
        searchReferenceFrom(this, _keyword, _priorityFaction);
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Keyword search failed: "), error);
    }
}

} // namespace kestrine
