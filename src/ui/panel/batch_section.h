#pragma once
// The "Lote" sub-tab: samples of a batch, fitted alike, with the parameter table, the
// calibration line and the stacked spectra.
#include <QObject>
#include <QString>

#include "core/tl_result.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vx {

class SliderRow;

// The batch's settings, as typed.
struct BatchSettings {
    QString col_x, col_y;     // column indices of the samples
    QString param_keys;       // parameters of the table ("θ, tc"; empty: all)
    QString param_scale;      // display factors ("θ:10")
    QString beam_radius;      // wₑ [m], for the diffusivity
    bool avg_cycles = false;  // mean of the chopper cycles of each sample
    QString n_cycles;         // empty: all
    TlEdge edge = TlEdge::Falling;
    // Geometry of the complete Shen form.
    QString geo_m, geo_M, geo_V;
    bool square = false;  // square panel
    QString calib_key, calib_scale, calib_cats;
    // True once the calibration factor was edited by hand (a typed "10" is kept for any key).
    bool calib_scale_edited = false;
    bool normalize = true;  // each spectrum scaled to [0, 1]
    double offset = 0.6;    // vertical shift between stacked spectra
};

class BatchSection : public QObject {
  public:
    BatchSection(QObject* owner, QWidget* page);

    BatchSettings settings() const;
    void show_count(int samples);

    QAbstractButton* add_button() const;
    QAbstractButton* clear_button() const;
    QAbstractButton* fit_button() const;
    QAbstractButton* calibration_button() const;
    QAbstractButton* spectra_button() const;

  private:
    QComboBox* col_x_ = nullptr;
    QComboBox* col_y_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* clear_btn_ = nullptr;
    QLabel* files_label_ = nullptr;
    QLineEdit* param_keys_ = nullptr;
    QLineEdit* param_scale_ = nullptr;
    QLineEdit* beam_radius_ = nullptr;
    QCheckBox* avg_cycles_ = nullptr;
    QLineEdit* n_cycles_ = nullptr;
    QComboBox* edge_ = nullptr;
    QLineEdit* geo_m_ = nullptr;
    QLineEdit* geo_M_ = nullptr;
    QLineEdit* geo_V_ = nullptr;
    QCheckBox* square_ = nullptr;
    QPushButton* fit_btn_ = nullptr;
    QLineEdit* calib_key_ = nullptr;
    QLineEdit* calib_scale_ = nullptr;
    QLineEdit* calib_cats_ = nullptr;
    QPushButton* calib_btn_ = nullptr;
    QCheckBox* normalize_ = nullptr;
    SliderRow* offset_ = nullptr;
    QPushButton* spectra_btn_ = nullptr;
};

}  // namespace vx
