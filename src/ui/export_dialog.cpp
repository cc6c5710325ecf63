// The export dialog of RealDialogs: format, figure size in cm (with the one- and two-column
// widths of journals) and resolution.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "ui/dialogs.h"

namespace vx {

// Runs the dialog modally and returns the chosen settings, or nullopt when it is closed in any way
// other than Ok. The dialog lives on the stack and owns its widgets, so their values have to be
// read before returning.
std::optional<ExportSettings> RealDialogs::export_settings(QWidget* parent, const QString& title,
                                                           const ExportSettings& initial) {
    QDialog dlg(parent);
    dlg.setWindowTitle(title);
    auto* form = new QFormLayout(&dlg);
    auto* format = new QComboBox(&dlg);
    format->addItems({"PNG", "PDF", "SVG", "TIFF"});
    // The match is case-sensitive, hence toUpper: "pdf" selects "PDF". A format not in the list
    // leaves the first item, PNG, selected.
    format->setCurrentText(initial.format.toUpper());
    form->addRow("Formato:", format);

    auto* size = new QComboBox(&dlg);
    size->addItems({"Como na tela (recorte justo)", "1 coluna (8,5 cm)", "2 colunas (17,8 cm)",
                    "Personalizado"});
    form->addRow("Tamanho:", size);
    auto spin = [&](double v) {
        auto* b = new QDoubleSpinBox(&dlg);
        b->setRange(1.0, 100.0);
        b->setDecimals(1);
        b->setSuffix(" cm");
        b->setValue(v);
        return b;
    };
    // A width or height of zero or less means that no size was set, so the fields start from 8.5 ×
    // 6.0 cm.
    auto* width = spin(initial.width_cm > 0 ? initial.width_cm : 8.5);
    auto* height = spin(initial.height_cm > 0 ? initial.height_cm : 6.0);
    auto* dims = new QHBoxLayout();
    dims->addWidget(width);
    dims->addWidget(height);
    form->addRow("Largura × altura:", dims);
    // A given width opens as "Personalizado" even when it is 8.5 or 17.8, so sync() does not
    // overwrite the initial numbers.
    size->setCurrentIndex(initial.width_cm > 0 ? 3 : 0);
    // The journal entries move the width alone: 8.5 × 6.0 becomes 17.8 × 6.0 for two columns.
    auto sync = [=](int i) {
        width->setEnabled(i != 0);
        height->setEnabled(i != 0);
        // A journal width keeps the aspect of the height the user chose last.
        if (i == 1) width->setValue(8.5);
        if (i == 2) width->setValue(17.8);
    };
    QObject::connect(size, qOverload<int>(&QComboBox::currentIndexChanged), &dlg, sync);
    // The index was set before the connection was made, so the enabled state has to be applied
    // once by hand.
    sync(size->currentIndex());

    auto* dpi = new QComboBox(&dlg);
    dpi->addItems({"300", "600", "1200"});
    // Formatted without decimals to match the items: 600.0 gives "600". An unlisted value such as
    // 450 leaves "300" selected.
    dpi->setCurrentText(QString::number(initial.dpi, 'f', 0));
    form->addRow("Resolução (dpi):", dpi);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;

    ExportSettings out;
    out.format = format->currentText().toLower();
    // For the tight crop, width and height keep the defaults of ExportSettings and the disabled
    // fields are ignored.
    if (size->currentIndex() != 0) {
        out.width_cm = width->value();
        out.height_cm = height->value();
    }
    out.dpi = dpi->currentText().toDouble();  // one of the listed integers, no locale involved
    return out;
}

}  // namespace vx
