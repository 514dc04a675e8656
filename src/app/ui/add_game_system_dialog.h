#pragma once

#include "data_updates/direct_source.h"
#include "data_updates/game_system_links.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace kestrine {

class AppController;

// A code-host repository named by its web address: owner, repository and branch.
struct GitHubRepositoryLink
{
    QString owner;
    QString repository;
    QString branch;
    [[nodiscard]] QString directory() const { return repository + QLatin1Char('_') + branch; }

    // Throws FormatError with the message to show for an address that names no repository.
    static GitHubRepositoryLink parse(const QString &text, const QString &webHost);
};

// The dialog that installs a game system from a direct host, the data listing or a code-host
// repository, with the predefined systems of the remote list in a drop-down.
class AddGameSystemDialog final : public QDialog
{
    Q_OBJECT
public:
    AddGameSystemDialog(AppController &controller, const QString &initialLink, QWidget *parent);

    // The BSData repository address of an installed-system name ("wh40k-10e_dev" gives the dev branch).
    [[nodiscard]] static QString bsdataLinkFor(const QString &systemName);

    [[nodiscard]] QLineEdit *linkField() const { return _link; }
    [[nodiscard]] QPushButton *addButton() const { return _add; }
    [[nodiscard]] QToolButton *systemsButton() const { return _systems; }
    [[nodiscard]] QLabel *statusLabel() const { return _status; }
    [[nodiscard]] QLabel *fieldError() const { return _fieldError; }
    [[nodiscard]] bool isDownloading() const { return _downloading; }
    [[nodiscard]] QStringList predefinedNames() const;

    void handleProgress(const QString &message);
    QCoro::Task<> loadPredefinedSystems();
    QCoro::Task<> handleAddButtonPress();

Q_SIGNALS:
    void completed();

public Q_SLOTS:
    // Does nothing while a download runs.
    void reject() override;

private:
    void setDownloading(bool downloading);
    void buildSystemMenu();
    void showResult(const QString &objectName, const QString &title, const QString &text);
    QCoro::Task<std::optional<DirectSourceEntry>> directEntryFor(QString text);
    QCoro::Task<> finishDownload();

    AppController &_controller;
    QLineEdit *_link;
    QLabel *_fieldError;
    QToolButton *_systems;
    QMenu *_systemsMenu;
    QWidget *_progress;
    QLabel *_status;
    QPushButton *_cancel;
    QPushButton *_add;
    QList<PredefinedGameSystem> _predefined;
    QList<DirectSourceEntry> _direct;
    std::function<void(const QString &)> _onProgress;
    bool _downloading = false;
    bool _loading = false;
    bool _emptyList = false;
};

} // namespace kestrine
