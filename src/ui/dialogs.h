#pragma once
// Dialogs: every standard dialog the workspace shows goes through this interface, so tests can
// answer them from a script and read back what was shown.
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace vx {

// A named file filter: ("Dados", "*.txt *.csv").
using FileFilter = std::pair<QString, QString>;
using FileFilters = std::vector<FileFilter>;

// Format, size and resolution of a figure export. A size of 0 keeps the tight box of the figure
// as shown; a size in cm makes the page (PDF, SVG) or the image (dpi × size) exactly that size,
// with text at its point size.
struct ExportSettings {
    QString format = "png";  // "png", "pdf", "svg" or "tiff"
    double width_cm = 0, height_cm = 0;
    double dpi = 300;
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // The export settings the user confirms, or nothing on cancel. By default the initial ones.
    virtual std::optional<ExportSettings> export_settings(QWidget*, const QString&,
                                                          const ExportSettings& initial) {
        return initial;
    }

    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // An error whose technical trace stays behind a details button, under the message.
    virtual void error_details(QWidget* parent, const QString& title, const QString& text,
                               const QString& details) {
        (void)details;
        error(parent, title, text);
    }
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // A yes/no question; true for yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;

    // The chosen path, or nothing when the user cancels.
    virtual std::optional<QString> open_file(QWidget* parent, const QString& title,
                                             const FileFilters& filters) = 0;
    // The chosen paths; empty when the user cancels.
    virtual QStringList open_files(QWidget* parent, const QString& title,
                                   const FileFilters& filters) = 0;
    // default_suffix without the dot ("vnx"); added when the typed name has no extension.
    virtual std::optional<QString> save_file(QWidget* parent, const QString& title,
                                             const FileFilters& filters,
                                             const QString& default_suffix) = 0;
    // A colour in #rrggbb form, or nothing on cancel.
    virtual std::optional<QString> choose_color(QWidget* parent, const QString& title,
                                                const QString& initial) = 0;
};

// The dialogs of the desktop: QMessageBox, QFileDialog and QColorDialog.
class RealDialogs : public Dialogs {
  public:
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    void error_details(QWidget* parent, const QString& title, const QString& text,
                       const QString& details) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> open_file(QWidget* parent, const QString& title,
                                     const FileFilters& filters) override;
    QStringList open_files(QWidget* parent, const QString& title,
                           const FileFilters& filters) override;
    std::optional<QString> save_file(QWidget* parent, const QString& title,
                                     const FileFilters& filters,
                                     const QString& default_suffix) override;
    std::optional<QString> choose_color(QWidget* parent, const QString& title,
                                        const QString& initial) override;
    // export_dialog.cpp
    std::optional<ExportSettings> export_settings(QWidget* parent, const QString& title,
                                                  const ExportSettings& initial) override;
};

// "Dados (*.txt *.csv);;Todos (*.*)"
QString filter_string(const FileFilters& filters);

// Loads Qt's own Brazilian Portuguese texts (qtbase_pt_BR: the file chooser, the colour chooser,
// message box buttons) into the application. False, and nothing changed, when the catalogue is
// not installed.
bool install_qt_portuguese();

}  // namespace vx
