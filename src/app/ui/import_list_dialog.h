#pragma once

#include "gamedata/folder.h"

#include <QDialog>
#include <QPointer>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace kestrine {

class BusySpinner;
class KeyboardEditing;

// What the "Import List" dialog starts with; a text starts it on the Text page.
struct ImportListStart
{
    QString name;
    QString text;
};

// The home screen's "Import List" dialog: a Share Code page and a Text page, a folder choice,
// Cancel and Import. It only gathers the inputs and shows the importing state; the opener runs the
// import and closes it once the list is stored.
class ImportListDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { shareCode = 0, text = 2 };

    ImportListDialog(std::vector<Folder> folders, const ImportListStart &start, QWidget *parent);

    [[nodiscard]] Mode mode() const { return _mode; }
    void setMode(Mode mode);
    [[nodiscard]] QString code() const;
    [[nodiscard]] QString pastedText() const;
    [[nodiscard]] QString listName() const;
    [[nodiscard]] std::optional<Folder> chosenFolder() const;
    void chooseFolder(const QString &folderId);
    void setImporting(bool importing);
    [[nodiscard]] bool isImporting() const { return _importing; }

    [[nodiscard]] QLineEdit *codeField() const { return _code; }
    [[nodiscard]] QLineEdit *nameField() const { return _name; }
    [[nodiscard]] QPlainTextEdit *pasteBox() const { return _paste; }
    [[nodiscard]] QPushButton *importButton() const { return _import; }
    [[nodiscard]] QPushButton *cancelButton() const { return _cancel; }
    [[nodiscard]] BusySpinner *spinner() const { return _spinner; }

Q_SIGNALS:
    void importPressed();

private:
    QWidget *buildModeRow();
    QWidget *buildSharePage();
    QWidget *buildTextPage();
    QComboBox *buildFolderChoice();
    void styleModeButtons();

    std::vector<Folder> _folders;
    Mode _mode = Mode::shareCode;
    bool _importing = false;
    QWidget *_modeRow = nullptr;
    QPushButton *_shareButton = nullptr;
    QPushButton *_textButton = nullptr;
    QStackedWidget *_pages = nullptr;
    QLineEdit *_code = nullptr;
    QLineEdit *_name = nullptr;
    QPlainTextEdit *_paste = nullptr;
    std::vector<QComboBox *> _folderChoices;
    QWidget *_busyRow = nullptr;
    BusySpinner *_spinner = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_import = nullptr;
    KeyboardEditing *_keyboard = nullptr;
};

// "Imported with Warnings": the first 20 warning lines as bullets, then "and <n> more".
class ImportWarningsDialog final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kShownLines = 20;
    ImportWarningsDialog(const QStringList &warnings, QWidget *parent);
    // The bullet lines shown, the "more" line included.
    [[nodiscard]] QStringList shownLines() const;

private:
    std::vector<QLabel *> _lines;
};

// "Import Complete" with Edit, View and OK.
class ImportCompleteDialog final : public QDialog
{
    Q_OBJECT
public:
    ImportCompleteDialog(const QString &listName, QWidget *parent);
    [[nodiscard]] QLabel *message() const { return _message; }

Q_SIGNALS:
    void editRequested();
    void viewRequested();

private:
    QLabel *_message;
};

} // namespace kestrine
