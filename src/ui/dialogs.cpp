/*
 * Shows the standard Qt message, file and colour dialogs and turns their answers into plain
 * values. Each call blocks until the user closes the dialog. The single-file and colour choosers
 * turn Qt's empty or invalid result into nullopt, so callers test for a cancel in one way. The
 * file choosers share filter_string for their type lists. The Portuguese texts are loaded
 * separately, once the application object exists.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace vx {

bool install_qt_portuguese() {
    if (!qApp) return false;
    // installTranslator does not take ownership, so the application is made the parent and keeps
    // the translator alive while its texts are in use.
    auto* t = new QTranslator(qApp);
    if (!t->load("qtbase_pt_BR", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    return true;
}

QString filter_string(const FileFilters& filters) {
    QStringList parts;
    for (const auto& [name, patterns] : filters) parts << name + " (" + patterns + ")";
    // The separator goes only between entries: a single filter has none, and an empty list gives
    // an empty string.
    return parts.join(";;");
}

void RealDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void RealDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void RealDialogs::error_details(QWidget* parent, const QString& title, const QString& text,
                                const QString& details) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    // Without detailed text, QMessageBox shows no details button.
    if (!details.isEmpty()) box.setDetailedText(details);
    box.exec();
}

void RealDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

// No is the default button, so pressing Enter straight away does not confirm; any result other
// than Yes counts as false.
bool RealDialogs::question(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> RealDialogs::open_file(QWidget* parent, const QString& title,
                                              const FileFilters& filters) {
    QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter_string(filters));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QStringList RealDialogs::open_files(QWidget* parent, const QString& title,
                                    const FileFilters& filters) {
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter_string(filters));
}

// Built as an object because the static save function takes no default suffix. With "vnx" set, a
// typed "fig" comes back as "fig.vnx".
std::optional<QString> RealDialogs::save_file(QWidget* parent, const QString& title,
                                              const FileFilters& filters,
                                              const QString& default_suffix) {
    QFileDialog dialog(parent, title, QString(), filter_string(filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!default_suffix.isEmpty()) dialog.setDefaultSuffix(default_suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> RealDialogs::choose_color(QWidget* parent, const QString& title,
                                                 const QString& initial) {
    QColor start(initial);
    // Text that QColor cannot parse starts the chooser at white.
    QColor c = QColorDialog::getColor(start.isValid() ? start : QColor(Qt::white), parent, title);
    if (!c.isValid()) return std::nullopt;
    // HexRgb leaves out alpha, so pure red is "#ff0000".
    return c.name(QColor::HexRgb);
}

}  // namespace vx
