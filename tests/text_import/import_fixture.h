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
