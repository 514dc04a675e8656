/*
 * Finds and loads installed game-system and catalogue files under a per-system directory, by
 * default BSData in the application data directory. It reads XML files directly and converts JSON
 * files to XML on a worker. Name lookups try "<name>.cat", then "<name>.json", then the homebrew
 * store; id lookups scan the directory and then ask the store. loadCatalogue parses one catalogue,
 * then loads its linked libraries and their direct links into _libraries. There they are
 * deduplicated by id and patched by a homebrew overlay when one applies. A library that cannot be
 * found becomes an empty placeholder and is logged, not thrown.
 */
#include "gamedata/installed_catalogue_service.h"

#include "gamedata/homebrew_catalogues.h"

#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/logging_service.h"
#include "foundation/off_thread.h"
#include "foundation/services.h"
#include "foundation/storage_core.h"
#include "foundation/xml_reader.h"
#include "gamedata/catalogue_parser.h"
#include "gamedata/game_data_files.h"
#include "gamedata/game_system_parser.h"
#include "gamedata/json_to_xml_converter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstring>

namespace kestrine {

namespace {

const QString kEleventhEditionSystem = QStringLiteral("wh40k-11e_main");

void logDebug(QString text)
{
    LoggingService::debug([text] { return text; });
}

// The regular, visible files directly inside the directory, in listing order.
QStringList regularFiles(const QString &directory)
{
    // QDir::Files without QDir::Hidden leaves out hidden files and directories, and QDir::Name
    // sorts by name, which decides which file wins in findGameSystemFile.
    return QDir(directory).entryList(QDir::Files, QDir::Name);
}

QString lowerSuffix(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower();
}

QString baseName(const QString &fileName)
{
    return QFileInfo(fileName).completeBaseName();
}

bool isJsonPath(const QString &path)
{
    return lowerSuffix(path) == u"json";
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

QString readHead(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.read(size));
}

struct ConvertedJson
{
    xml::Document tree;
    QStringList unmappedKeys;
};

// Runs on a worker: reads, decodes and converts one JSON game-data file.
ConvertedJson convertJsonFile(QString path)
{
    // A read failure and a root that is not an object both throw, ending the conversion before any
    // XML is built.
    const Json root = parseJson(readFile(path));
    if (!root.is_object())
        throw FormatError(QStringLiteral("Game data file is not a JSON object: ") + path);
    // Braced initialisation evaluates left to right, so unmappedKeys is read after toElement has
    // converted this file.
    ConvertedJson converted{JsonToXmlConverter::toElement(root), JsonToXmlConverter::unmappedKeys()};
    return converted;
}

QCoro::Task<xml::Document> jsonFileToElement(QString path)
{
    ConvertedJson converted = co_await runOffThread(convertJsonFile, path);
    JsonToXmlConverter::reportUnmapped(converted.unmappedKeys);
    xml::Document tree = std::move(converted.tree);
    co_return tree;
}

QCoro::Task<std::shared_ptr<GameSystem>> parseGameSystemFromFile(QString path)
{
    // JSON files go through the converted tree and the element entry point; every other extension
    // is read whole and must pass the <gameSystem root check of the text path.
    if (isJsonPath(path)) {
        const xml::Document tree = co_await jsonFileToElement(path);
        std::shared_ptr<GameSystem> system = GameSystemParser::parseGameSystemElement(tree.root());
        co_return system;
    }
    std::shared_ptr<GameSystem> system = GameSystemParser::parseGameSystem(QByteArrayView(readFile(path)));
    co_return system;
}

QCoro::Task<std::shared_ptr<Catalogue>> parseCatalogueFromFile(QString path)
{
    if (isJsonPath(path)) {
        const xml::Document tree = co_await jsonFileToElement(path);
        std::shared_ptr<Catalogue> catalogue = CatalogueParser::parseCatalogueElement(tree.root());
        co_return catalogue;
    }
    std::shared_ptr<Catalogue> catalogue = CatalogueParser::parseCatalogue(QByteArrayView(readFile(path)));
    co_return catalogue;
}

// The first ".gst" file; otherwise the first JSON game-system file; otherwise none.
std::optional<QString> findGameSystemFile(const QString &directory)
{
    // An empty directory, which systemDirectory gives for a rejected id, or a missing one means no
    // system file.
    if (directory.isEmpty() || !QDir(directory).exists())
        return std::nullopt;
    std::optional<QString> json;
    for (const QString &name : regularFiles(directory)) {
        const QString suffix = lowerSuffix(name);
        const QString path = QDir(directory).filePath(name);
        // A ".gst" file wins at once, even when a JSON system file came earlier in name order; the
        // first JSON system file is only the fallback, and later JSON files are not opened.
        if (suffix == u"gst")
            return path;
        if (suffix == u"json" && !json && jsonFileIsGameSystem(path))
            json = path;
    }
    return json;
}

// The regular file of exactly that name in the directory, when its extension is the one wanted.
std::optional<QString> findFileWithNameAndExtension(const QString &directory, const QString &fileName,
                                                    const QString &extension)
{
    if (directory.isEmpty() || lowerSuffix(fileName) != extension)
        return std::nullopt;
    const QFileInfo file(QDir(directory).filePath(fileName));
    if (!file.isFile())
        return std::nullopt;
    return file.filePath();
}

bool headMentions(const QString &path, const QString &id)
{
    try {
        // Only the first 4096 bytes are searched, and an unreadable file counts as not mentioning
        // the id.
        return readHead(path, 4096).contains(id);
    } catch (const std::exception &) {
        return false;
    }
}

bool elementNamed(const pugi::xml_node &node, const char *localName)
{
    const char *name = node.name();
    const char *colon = std::strrchr(name, ':');
    // Compares the local name after the last colon, so "cat:catalogue" and "catalogue" both match.
    return std::strcmp(colon ? colon + 1 : name, localName) == 0;
}

bool fileHasCatalogueId(const QString &path, const QString &id)
{
    const QString suffix = lowerSuffix(path);
    if (suffix == u"cat") {
        try {
            const xml::Document document = xml::parse(QByteArrayView(readFile(path)));
            const pugi::xml_node root = document.root();
            // Requires a root named catalogue whose "id" text equals the id; a game-system file
            // gives false, and so does a malformed file, with a warning.
            return elementNamed(root, "catalogue") && xml::text(root, "id") == id;
        } catch (const std::exception &error) {
            LoggingService::warning(QStringLiteral("Skipping unreadable catalogue %1: %2").arg(path, errorText(error)));
            return false;
        }
    }
    if (suffix == u"json") {
        try {
            const Json root = parseJson(readFile(path));
            if (!root.is_object())
                return false;
            // A top-level "id" decides alone, even when it is not a string; only when there is
            // none is the "id" of a nested "catalogue" object checked.
            if (root.contains("id"))
                return root["id"].is_string() && QString::fromStdString(root["id"].get<std::string>()) == id;
            const auto catalogue = root.find("catalogue");
            return catalogue != root.end() && catalogue->is_object() && catalogue->contains("id")
                && (*catalogue)["id"].is_string()
                && QString::fromStdString((*catalogue)["id"].get<std::string>()) == id;
        } catch (const std::exception &) {
            return false;
        }
    }
    return false;
}

// The system id of a system directory: its last path segment.
QString systemIdOf(const QString &directory)
{
    return QFileInfo(directory).fileName();
}

bool holdsId(const SharedList<Catalogue> &libraries, const QString &id)
{
    return std::any_of(libraries.begin(), libraries.end(),
                       [&id](const Shared<Catalogue> &library) { return library->id == id; });
}

void moveSpaceMarinesFirst(SharedList<Catalogue> &libraries)
{
    const auto found = std::find_if(libraries.begin(), libraries.end(), [](const Shared<Catalogue> &library) {
        // The name is matched as a substring, so the first library whose name contains "Space
        // Marines" is the one moved.
        return library->name.contains(u"Space Marines");
    });
    if (found != libraries.end())
        std::rotate(libraries.begin(), found, found + 1);
}

} // namespace

// Libraries parsed during one loadCatalogue, by file, so a library linked twice is read once.
struct InstalledCatalogueService::LoadRun
{
    // Keyed by file path; the entries live only as long as the LoadRun on loadCatalogue's frame.
    QHash<QString, std::shared_ptr<Catalogue>> parsed;
};

InstalledCatalogueService::InstalledCatalogueService()
    : InstalledCatalogueService(Options{})
{
}

InstalledCatalogueService::InstalledCatalogueService(Options options)
    : _options(std::move(options))
{
}

std::shared_ptr<Catalogue> InstalledCatalogueService::emptyLibrary()
{
    auto library = std::make_shared<Catalogue>();
    // The placeholder is a library with an empty id and no content, returned when neither the name
    // nor the id finds a readable file.
    library->library = true;
    return library;
}

HomebrewPackStore *InstalledCatalogueService::homebrew() const
{
    // A store given in the options wins over the one registered in Services; the result may be
    // null, and each caller checks for that.
    if (_options.homebrew)
        return _options.homebrew.get();
    return Services::tryFind<HomebrewPackStore>();
}

QCoro::Task<QString> InstalledCatalogueService::systemDirectory(QString systemId) const
{
    // An id that could leave BSData, or a staging directory, names no system.
    if (!isSafePathSegment(systemId) || systemId.endsWith(u"_temp")) {
        // An empty directory makes findGameSystemFile and findCatalogueFile give none.
        QString none;
        co_return none;
    }
    QString root;
    // The root option replaces the whole data root; the system id is appended to it either way.
    if (_options.root)
        root = *_options.root;
    else
        root = co_await getAppDataDirectory() + QStringLiteral("/BSData");
    QString directory = QDir(root).filePath(systemId);
    co_return directory;
}

QCoro::Task<std::optional<QString>> InstalledCatalogueService::findCatalogueFile(QString directory, QString name)
{
    // A name rejected by isSafePathSegment gives none before any file is touched.
    if (directory.isEmpty() || !isSafePathSegment(name))
        co_return std::nullopt;
    // The order sets precedence: "<name>.cat", then "<name>.json", then a compiled homebrew
    // catalogue of the same base name for this directory's system.
    std::optional<QString> file = findFileWithNameAndExtension(directory, name + QStringLiteral(".cat"), QStringLiteral("cat"));
    if (!file)
        file = findFileWithNameAndExtension(directory, name + QStringLiteral(".json"), QStringLiteral("json"));
    if (!file) {
        if (HomebrewPackStore *store = homebrew())
            file = co_await store->findCompiledByName(systemIdOf(directory), name);
    }
    co_return file;
}

QCoro::Task<Shared<GameSystem>> InstalledCatalogueService::loadGameSystem(QString systemId)
{
    const QString directory = co_await systemDirectory(systemId);
    const std::optional<QString> file = findGameSystemFile(directory);
    // A rejected id and a directory without a system file both end here with this IoError.
    if (!file)
        throw IoError(QStringLiteral("No .gst/.json game system file found"));
    logDebug(QStringLiteral("Game System File for parsing: ") + *file);
    Shared<GameSystem> system = co_await parseGameSystemFromFile(*file);
    co_return system;
}

QCoro::Task<QStringList> InstalledCatalogueService::loadCatalogues(QString systemId)
{
    const QString directory = co_await systemDirectory(systemId);
    QStringList names;
    if (!directory.isEmpty() && QDir(directory).exists()) {
        for (const QString &file : regularFiles(directory)) {
            const QString suffix = lowerSuffix(file);
            // JSON game-system files are left out so that only catalogues are listed, each by its
            // complete base name, so "Alpha.Beta.cat" gives "Alpha.Beta".
            if (suffix == u"cat" || (suffix == u"json" && !jsonFileIsGameSystem(QDir(directory).filePath(file))))
                names.append(baseName(file));
        }
    }
    HomebrewPackStore *store = homebrew();
    // The store is asked only for ids that pass isSafePathSegment, even when the directory lookup
    // found nothing.
    if (store && isSafePathSegment(systemId))
        names.append(co_await store->compiledCatalogueNames(systemId));
    co_return names;
}

QCoro::Task<Shared<Catalogue>> InstalledCatalogueService::loadCatalogue(QString systemId, QString catalogueName)
{
    const QString directory = co_await systemDirectory(systemId);
    const std::optional<QString> file = co_await findCatalogueFile(directory, catalogueName);
    // Thrown only for the requested catalogue; its linked libraries fall back to placeholders
    // instead.
    if (!file)
        throw IoError(QStringLiteral("No .cat file found"));
    logDebug(QStringLiteral("Parsing: ") + *file);
    std::shared_ptr<Catalogue> catalogue = co_await parseCatalogueFromFile(*file);
    // _libraries is cleared only after the main catalogue has parsed, so a parse failure leaves
    // the previous run's libraries in place.
    _libraries.clear();

    std::shared_ptr<HomebrewOverlay> overlay;
    // The overlay is fetched only for a file under a "homebrew" segment, and it may still be null
    // when no store is registered or the pack cannot be read.
    if (isHomebrewPath(*file)) {
        if (HomebrewPackStore *store = homebrew())
            overlay = co_await store->overlayFor(*file, catalogue);
    }
    catalogue->homebrewBaseCatalogueId = overlay ? overlay->baseCatalogueId() : std::nullopt;

    // One LoadRun per call, so a file linked from several catalogues is parsed once within this
    // load but again on the next one.
    LoadRun run;
    for (const auto &link : catalogue->catalogueLinks) {
        try {
            logDebug(QStringLiteral("Importing library: %1 with targetId: %2").arg(link->name, link->targetId));
            const std::shared_ptr<Catalogue> library = co_await loadLibraryFile(directory, link->name, link->targetId, &run);
            // A library with an empty id, such as the placeholder from a failed lookup, is never
            // treated as a duplicate and is always added.
            if (!library->id.isEmpty() && holdsId(_libraries, library->id))
                continue;
            // The overlay patches each library before it is stored, so every entry in _libraries
            // already carries the pack's changes.
            if (overlay)
                overlay->applyToLibrary(*library);
            _libraries.push_back(library);
            logDebug(QStringLiteral("Library %1 loaded successfully").arg(link->name));
            // Only the links of a directly linked library are followed; links inside a nested
            // library are not read.
            for (const auto &nestedLink : library->catalogueLinks) {
                try {
                    logDebug(QStringLiteral("Importing nested library: %1 with targetId: %2")
                                 .arg(nestedLink->name, nestedLink->targetId));
                    const std::shared_ptr<Catalogue> nested =
                        co_await loadLibraryFile(directory, nestedLink->name, nestedLink->targetId, &run);
                    if (holdsId(_libraries, nested->id))
                        continue;
                    if (overlay)
                        overlay->applyToLibrary(*nested);
                    _libraries.push_back(nested);
                    logDebug(QStringLiteral("Nested library %1 loaded successfully").arg(nestedLink->name));
                } catch (const std::exception &error) {
                    LoggingService::error(QStringLiteral("Error loading nested library %1: %2")
                                              .arg(nestedLink->name, errorText(error)));
                }
            }
        } catch (const std::exception &error) {
            LoggingService::error(QStringLiteral("Error loading library %1: %2").arg(link->name, errorText(error)));
        }
    }
    // Reordering runs after all links have loaded, so it covers nested libraries too.
    moveSpaceMarinesFirst(_libraries);
    Shared<Catalogue> loaded = catalogue;
    co_return loaded;
}

QCoro::Task<Shared<Catalogue>> InstalledCatalogueService::loadLibrary(QString systemId, QString libraryName,
                                                                       QString targetId)
{
    const QString directory = co_await systemDirectory(systemId);
    Shared<Catalogue> library = co_await loadLibraryFile(directory, libraryName, targetId, nullptr);
    co_return library;
}

QCoro::Task<std::shared_ptr<Catalogue>> InstalledCatalogueService::libraryFromFile(QString file, LoadRun *run)
{
    if (run) {
        if (std::shared_ptr<Catalogue> known = run->parsed.value(file))
            co_return known;
    }
    std::shared_ptr<Catalogue> library = co_await parseCatalogueFromFile(file);
    // Catalogues with an empty id are not cached, so such a file is parsed again each time it is
    // linked.
    if (run && !library->id.isEmpty())
        run->parsed.insert(file, library);
    co_return library;
}

QCoro::Task<std::shared_ptr<Catalogue>> InstalledCatalogueService::loadLibraryFile(QString directory, QString name,
                                                                                   QString targetId, LoadRun *run)
{
    logDebug(QStringLiteral("Library to load attempt 1: %1 (in %2)").arg(name, directory));
    // The first attempt is by name; any failure, including a parse error in a file that was found,
    // falls through to the id search.
    try {
        const std::optional<QString> file = co_await findCatalogueFile(directory, name);
        if (!file)
            throw IoError(QStringLiteral("Library file not found by name"));
        std::shared_ptr<Catalogue> library = co_await libraryFromFile(*file, run);
        co_return library;
    } catch (const std::exception &) {
        // Not found or not readable by name: look for the id.
    }
    try {
        logDebug(QStringLiteral("Searching for library by targetId: ") + targetId);
        const std::optional<QString> file = co_await findCatalogueFileByTargetId(targetId, directory);
        if (!file)
            throw IoError(QStringLiteral("Library not found"));
        // The path, which may come from the homebrew store, is checked for existence before
        // parsing.
        if (!QFileInfo::exists(*file))
            throw IoError(QStringLiteral("File not found"));
        std::shared_ptr<Catalogue> library = co_await libraryFromFile(*file, run);
        co_return library;
    } catch (const std::exception &error) {
        LoggingService::error(QStringLiteral("Error loading library: ") + errorText(error));
    }
    // Reached only when both attempts fail; callers get an empty placeholder instead of an
    // exception.
    std::shared_ptr<Catalogue> placeholder = emptyLibrary();
    co_return placeholder;
}

QCoro::Task<std::optional<QString>> InstalledCatalogueService::findCatalogueFileByTargetId(QString targetId,
                                                                                          QString directory)
{
    try {
        if (directory.isEmpty() || !QDir(directory).exists())
            throw IoError(QStringLiteral("Directory not found: ") + directory);
        QStringList candidates;
        QStringList others;
        for (const QString &name : regularFiles(directory)) {
            const QString path = QDir(directory).filePath(name);
            // The first pass reads only the first 4096 bytes of each file, to put files whose head
            // mentions the id ahead of the rest.
            if (headMentions(path, targetId))
                candidates.append(path);
            else
                others.append(path);
        }
        for (const QStringList *group : {&candidates, &others}) {
            for (const QString &path : *group) {
                // Any file may be fully parsed here; the first match wins, with candidates tried
                // before the others, and files that are neither .cat nor .json never match.
                if (fileHasCatalogueId(path, targetId)) {
                    std::optional<QString> found = path;
                    co_return found;
                }
            }
        }
    } catch (const std::exception &error) {
        // A missing directory lands here too; either way the search continues with the homebrew
        // store.
        LoggingService::error(QStringLiteral("Error searching catalogues: ") + errorText(error));
    }
    std::optional<QString> compiled;
    HomebrewPackStore *store = homebrew();
    const QString systemId = systemIdOf(directory);
    if (store && isSafePathSegment(systemId))
        compiled = co_await store->findCompiledByTargetId(systemId, targetId);
    co_return compiled;
}

QCoro::Task<std::optional<QString>> InstalledCatalogueService::readCatalogueRaw(QString catalogueName)
{
    // Always reads from the "wh40k-11e_main" system directory, whatever system is loaded
    // elsewhere.
    const QString directory = co_await systemDirectory(kEleventhEditionSystem);
    const std::optional<QString> file = co_await findCatalogueFile(directory, catalogueName);
    std::optional<QString> text;
    if (file) {
        try {
            text = QString::fromUtf8(readFile(*file));
        } catch (const std::exception &) {
            // An unreadable file gives none, the same as a missing one, so callers cannot tell the
            // two apart.
            text.reset();
        }
    }
    co_return text;
}

} // namespace kestrine
