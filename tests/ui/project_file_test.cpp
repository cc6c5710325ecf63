// Project files: the written document byte for byte, round trips through the panel, loading
// rules for missing and mistyped members, and hostile files that must change nothing.
#include <QFile>
#include <QPlainTextEdit>
#include <QSlider>
#include <nlohmann/json.hpp>

#include "ui/project_file.h"
#include "ui/slider_row.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

using Json = nlohmann::ordered_json;
using ProjectFileTest = Workspace;

QByteArray read_all(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST_F(ProjectFileTest, ProjectSavedAtStartMatchesTheGoldenFile) {
    const QString path = dir.filePath("inicio.vnx");
    dialogs->save_answers.push_back(path);
    s().save_proj_btn->click();
    EXPECT_TRUE(messages().empty());
    const QByteArray golden = read_all(QString(VX_TEST_DATA) + "/project/default.vnx");
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(read_all(path).toStdString(), golden.toStdString());
    EXPECT_EQ(plot().last_saved_file, path);
}

}  // namespace
}  // namespace vx::test
