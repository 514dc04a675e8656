/*
 * Builds three Qt dialogs for importing a list. ImportListDialog uses a mode row to switch a
 * stacked widget between a Share Code page and a Text page. Each page has its own folder combo
 * box, and chooseFolder keeps the two in step. The Import button emits importPressed, and the
 * opener runs the import and calls setImporting around it. ImportWarningsDialog shows a capped
 * list of warning lines. ImportCompleteDialog closes itself before emitting its Edit or View
 * signal.
 */
#include "app/ui/import_list_dialog.h"

#include "app/ui/text_prompt_dialog.h"

#include "uikit/app_colors.h"
#include "uikit/busy_spinner.h"
#include "uikit/keyboard_editing.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// Caps the stacked pages and the warnings scroll area, so long content scrolls inside the dialog
// instead of growing it.
constexpr int kPageMaxHeight = 400;
// Gives the Text page room for the paste box when no keyboard editing is in progress; the page
// drops this to 0 while editing.
constexpr int kTextPageMinHeight = 280;

// Plain text format shows list names and warning text literally, even when they contain
// markup-like characters.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

QLabel *helpLabel(const QString &text)
{
    QLabel *label = plainLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::secondaryText().name()));
    return label;
}

// The home dialogs' look, with labels and scrolled pages on the dialog's own background.
void styleImportDialog(QDialog &dialog, const QString &title)
{
    styleHomeDialog(dialog, title);
    dialog.setStyleSheet(dialog.styleSheet()
                         + QStringLiteral(" QLabel { color: %1; } "
                                          "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }")
                               .arg(AppColors::primaryText().name()));
}

} // namespace

ImportListDialog::ImportListDialog(std::vector<Folder> folders, const ImportListStart &start, QWidget *parent)
    : QDialog(parent)
    , _folders(std::move(folders))
{
    styleImportDialog(*this, QStringLiteral("Import List"));
    setObjectName(QStringLiteral("importListDialog"));
    setMinimumWidth(360);
    // Drops every folder whose isAllFolder() is true, so it never appears in either combo box and
    // chosenFolder can never return it.
    std::erase_if(_folders, [](const Folder &folder) { return folder.isAllFolder(); });

    _pages = new QStackedWidget;
    _pages->setMaximumHeight(kPageMaxHeight);
    // The order of insertion fixes the page indices (Share Code is 0, Text is 1); setMode relies
    // on these indices.
    _pages->addWidget(buildSharePage());
    _pages->addWidget(buildTextPage());

    _busyRow = new QWidget;
    auto *busy = new QHBoxLayout(_busyRow);
    busy->setContentsMargins(0, 0, 0, 0);
    _spinner = new BusySpinner(24);
    busy->addStretch();
    busy->addWidget(_spinner);
    busy->addWidget(plainLabel(QStringLiteral("Importing list...")));
    busy->addStretch();
    _busyRow->hide();

    auto *buttons = new QDialogButtonBox;
    _cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    _import = buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::ActionRole);
    _import->setObjectName(QStringLiteral("importButton"));
    _import->setDefault(true);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // This check makes a click do nothing while an import runs, in addition to setImporting
    // disabling the button.
    connect(_import, &QPushButton::clicked, this, [this] {
        if (!_importing)
            Q_EMIT importPressed();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(homeDialogHeading(QStringLiteral("Import List")));
    layout->addWidget(buildModeRow());
    layout->addWidget(_pages, 1);
    layout->addWidget(_busyRow);
    layout->addWidget(buttons);

    // Needs _paste, _modeRow and _name to exist already, so both pages and the mode row must be
    // built before this point.
    _keyboard = new KeyboardEditing(_paste);
    _keyboard->unfocusOnTapOutside();
    _keyboard->hideWhileActive(_modeRow);
    _keyboard->hideWhileActive(_name);

    _paste->setPlainText(start.text);
    _name->setText(start.name);
    // A start with text opens on the Text page, and an empty text opens on Share Code. For
    // example, an ImportListStart{"", "..."} opens Text.
    setMode(start.text.isEmpty() ? Mode::shareCode : Mode::text);
}

QWidget *ImportListDialog::buildModeRow()
{
    _modeRow = new QWidget;
    auto *row = new QHBoxLayout(_modeRow);
    row->setContentsMargins(0, 0, 0, 8);
    _shareButton = new QPushButton(QStringLiteral("Share Code"));
    _shareButton->setObjectName(QStringLiteral("shareCodeMode"));
    _textButton = new QPushButton(QStringLiteral("Text"));
    _textButton->setObjectName(QStringLiteral("textMode"));
    for (QPushButton *button : {_shareButton, _textButton}) {
        button->setCheckable(true);
        button->setFlat(true);
        row->addWidget(button, 1);
    }
    connect(_shareButton, &QPushButton::clicked, this, [this] { setMode(Mode::shareCode); });
    connect(_textButton, &QPushButton::clicked, this, [this] { setMode(Mode::text); });
    return _modeRow;
}

QComboBox *ImportListDialog::buildFolderChoice()
{
    auto *choice = new QComboBox;
    choice->setObjectName(QStringLiteral("folderChoice"));
    // Index 0 is "None" with no folder id; chooseFolder falls back to it whenever an id is not
    // found.
    choice->addItem(QStringLiteral("None"), QString());
    for (const Folder &folder : _folders)
        choice->addItem(folder.name, folder.id);
    // activated fires only on a user choice, so chooseFolder's setCurrentIndex calls on the other
    // combos do not trigger this again.
    connect(choice, &QComboBox::activated, this, [this, choice](int index) {
        chooseFolder(choice->itemData(index).toString());
    });
    // The Share page is built first, so its combo is front(), which is the one chosenFolder reads.
    _folderChoices.push_back(choice);
    return choice;
}

QWidget *ImportListDialog::buildSharePage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    _code = new QLineEdit;
    _code->setObjectName(QStringLiteral("codeField"));
    _code->setPlaceholderText(QStringLiteral("Enter list ID or URL"));
    layout->addWidget(_code);
    layout->addWidget(helpLabel(QStringLiteral("Find the list ID using the copy code\nbutton on the shared list page")));
    layout->addWidget(plainLabel(QStringLiteral("Folder (Optional)")));
    layout->addWidget(buildFolderChoice());
    layout->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    return scroll;
}

QWidget *ImportListDialog::buildTextPage()
{
    auto *page = new QWidget;
    // This height is toggled later by the editing subscription set up below.
    page->setMinimumHeight(kTextPageMinHeight);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    _name = new QLineEdit;
    _name->setObjectName(QStringLiteral("nameField"));
    _name->setPlaceholderText(QStringLiteral("List name (optional)"));
    layout->addWidget(_name);
    auto *folderRow = new QWidget;
    auto *folder = new QVBoxLayout(folderRow);
    folder->setContentsMargins(0, 0, 0, 0);
    folder->addWidget(plainLabel(QStringLiteral("Folder (Optional)")));
    folder->addWidget(buildFolderChoice());
    layout->addWidget(folderRow);
    _paste = new QPlainTextEdit;
    _paste->setObjectName(QStringLiteral("pasteBox"));
    _paste->setPlaceholderText(QStringLiteral("Paste an 11th edition list text export"));
    layout->addWidget(_paste, 1);
    QLabel *help = helpLabel(QStringLiteral("Warhammer app, New Recruit (tournament), and Kestrine (Detailed Text or "
                                            "WTC Text) exports are supported."));
    layout->addWidget(help);
    // Filled in once the paste box exists.
    QMetaObject::invokeMethod(
        this,
        [this, folderRow, help, page] {
            // The queued call runs after the constructor has set _keyboard, and it returns early
            // if _keyboard was never set.
            if (!_keyboard)
                return;
            _keyboard->hideWhileActive(folderRow);
            _keyboard->hideWhileActive(help);
            // While editing is active the minimum height drops to 0, so the page can shrink;
            // afterwards it returns to kTextPageMinHeight.
            _keyboard->editing().subscribe(this, [page](bool editing) {
                page->setMinimumHeight(editing ? 0 : kTextPageMinHeight);
            });
        },
        Qt::QueuedConnection);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    return scroll;
}

void ImportListDialog::setMode(Mode mode)
{
    _mode = mode;
    // Maps the mode to a page index by comparison instead of casting, because Mode::text has the
    // value 2 but the Text page sits at index 1.
    _pages->setCurrentIndex(mode == Mode::shareCode ? 0 : 1);
    styleModeButtons();
}

void ImportListDialog::styleModeButtons()
{
    QColor selected = AppColors::accentColor();
    // The rgba() in the style sheet takes the alpha as the fourth value, so the accent shows at
    // 20% over the dialog background.
    selected.setAlphaF(0.2);
    const QString text = AppColors::primaryText().name();
    const QString selectedStyle =
        QStringLiteral("QPushButton { background: rgba(%1, %2, %3, %4); color: %5; padding: 6px; border: none; }")
            .arg(selected.red())
            .arg(selected.green())
            .arg(selected.blue())
            .arg(selected.alphaF())
            .arg(text);
    const QString plainStyle = QStringLiteral("QPushButton { background: transparent; color: %1; padding: 6px; border: none; }").arg(text);
    // Both the checked state and the style sheet are set, so the selected look does not depend on
    // how the style draws checked flat buttons.
    _shareButton->setChecked(_mode == Mode::shareCode);
    _textButton->setChecked(_mode == Mode::text);
    _shareButton->setStyleSheet(_mode == Mode::shareCode ? selectedStyle : plainStyle);
    _textButton->setStyleSheet(_mode == Mode::text ? selectedStyle : plainStyle);
}

QString ImportListDialog::code() const
{
    return _code->text();
}

QString ImportListDialog::pastedText() const
{
    return _paste->toPlainText();
}

QString ImportListDialog::listName() const
{
    return _name->text();
}

std::optional<Folder> ImportListDialog::chosenFolder() const
{
    // Reading only the first combo is enough, because every user choice goes through chooseFolder,
    // which sets all the combos to the same id. The method returns nullopt when no remaining
    // folder has the selected id.
    const QString id = _folderChoices.front()->currentData().toString();
    for (const Folder &folder : _folders) {
        if (folder.id == id)
            return folder;
    }
    return std::nullopt;
}

void ImportListDialog::chooseFolder(const QString &folderId)
{
    // findData returns -1 for an unknown id, and std::max turns that into 0. For example, a
    // deleted folder's id selects "None" in every combo.
    for (QComboBox *choice : _folderChoices)
        choice->setCurrentIndex(std::max(0, choice->findData(folderId)));
}

void ImportListDialog::setImporting(bool importing)
{
    // The flag also gates the Import click handler. Cancel is disabled too, so the dialog cannot
    // be rejected while the opener's import is running.
    _importing = importing;
    _import->setEnabled(!importing);
    _cancel->setEnabled(!importing);
    _busyRow->setVisible(importing);
}

ImportWarningsDialog::ImportWarningsDialog(const QStringList &warnings, QWidget *parent)
    : QDialog(parent)
{
    styleImportDialog(*this, QStringLiteral("Imported with Warnings"));
    setObjectName(QStringLiteral("importWarningsDialog"));
    setMinimumWidth(360);
    auto *body = new QWidget;
    auto *lines = new QVBoxLayout(body);
    lines->addWidget(plainLabel(QStringLiteral("The list was imported, but some parts of the text could not be matched "
                                               "exactly. Review these in the list editor:")));
    // Each line's label is kept in _lines so shownLines can report exactly what was displayed.
    const auto addLine = [&](const QString &text) {
        QLabel *line = plainLabel(text);
        QFont font = line->font();
        font.setPointSize(13);
        line->setFont(font);
        lines->addWidget(line);
        _lines.push_back(line);
    };
    // Shows at most kShownLines bullets. For example, 23 warnings give 20 bullets plus "and 3
    // more", which makes 21 labels.
    for (qsizetype i = 0; i < warnings.size() && i < kShownLines; ++i)
        addLine(QStringLiteral("\u2022 ") + warnings.at(i));
    // With exactly 20 warnings no "more" line is added, because the size is not greater than
    // kShownLines.
    if (warnings.size() > kShownLines)
        addLine(QStringLiteral("and %1 more").arg(warnings.size() - kShownLines));
    lines->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(kPageMaxHeight);
    scroll->setWidget(body);
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(homeDialogHeading(QStringLiteral("Imported with Warnings")));
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
}

QStringList ImportWarningsDialog::shownLines() const
{
    QStringList texts;
    for (const QLabel *line : _lines)
        texts << line->text();
    return texts;
}

ImportCompleteDialog::ImportCompleteDialog(const QString &listName, QWidget *parent)
    : QDialog(parent)
    , _message(plainLabel(u'"' + listName + QStringLiteral("\" was imported successfully.")))
{
    styleImportDialog(*this, QStringLiteral("Import Complete"));
    setObjectName(QStringLiteral("importCompleteDialog"));
    setMinimumWidth(320);
    // Edit, View and OK in this order, whatever the platform's button order.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *edit = new QPushButton(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("editButton"));
    auto *view = new QPushButton(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("viewButton"));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    for (QPushButton *button : {edit, view, ok})
        buttons->addWidget(button);
    // Accepts before emitting, so the dialog is already closed with its result set when receivers
    // act on editRequested.
    connect(edit, &QPushButton::clicked, this, [this] {
        accept();
        Q_EMIT editRequested();
    });
    connect(view, &QPushButton::clicked, this, [this] {
        accept();
        Q_EMIT viewRequested();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(homeDialogHeading(QStringLiteral("Import Complete")));
    layout->addWidget(_message);
    layout->addLayout(buttons);
}

} // namespace kestrine
