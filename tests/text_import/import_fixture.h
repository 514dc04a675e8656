#pragma once

#include "text_import/text_import_11e_service.h"
#include "text_import/roster_lookup.h"

#include "rules/headless_rules_host.h"

#include "gamedata/army_list.h"

#include "support/installed_game_data.h"
#include "support/task_runner.h"
#include "support/temp_data_dir.h"
#include "support/test_files.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace kestrine::test {

// The real 11th-edition data installed as a download leaves it, a headless rules host over it and
// the import service.
inline void describeTree(const Selection &selection, int depth, QStringList &lines)
{
    lines << QString(depth * 2, u' ') + QStringLiteral("%1 x%2").arg(selection.name).arg(selection.number);
    for (const SelectionPtr &child : selection.selections.value_or(SelectionList{}))
        describeTree(*child, depth + 1, lines);
}

// A selection's tree, one "<name> x<count>" line per selection, indented two blanks per level.
inline QString treeOf(const Selection &selection)
{
    QStringList lines;
    describeTree(selection, 0, lines);
    return lines.join(u'\n');
}

class ImportFixture : public ::testing::Test
{
protected:
    ImportFixture()
    {
        installed = installSharedEdition(QStringLiteral("wh40k-11e"), data.filePath(QStringLiteral("BSData")),
                                         TextImport11eService::gameSystemId);
    }

    static QString listText(const QString &name)
    {
        return QString::fromUtf8(readFileBytes(QStringLiteral(KESTRINE_TEST_DATA_DIR "/list_texts/") + name));
    }

    ImportResult import(const QString &text) { return runTask(service.importText(text)); }

    static QStringList warningTexts(const ImportResult &result)
    {
        QStringList texts;
        for (const ImportWarning &warning : result.warnings)
            texts << warning.text();
        return texts;
    }

    TempDataDir data;
    bool installed = false;
    HeadlessRulesHost host;
    TextImport11eService service;
};

} // namespace kestrine::test
