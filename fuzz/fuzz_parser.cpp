// Fuzz target for the formula language: formulas, parameter texts and their combination.
// Input: "<parameter text>\x01<formula>", or a formula alone. Every failure must come back as a
// vx::Error carrying one of the two prefixes; anything else (a crash, another exception, a hang)
// is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/parser_engine.h"

namespace {

void check_prefix(const vx::Error& e, std::string_view prefix) {
    if (std::string_view(e.what()).substr(0, prefix.size()) != prefix) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const vx::ParserEngine engine;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\x01');
    const std::string_view params_text =
        cut == std::string_view::npos ? std::string_view() : input.substr(0, cut);
    const std::string_view formula = cut == std::string_view::npos ? input : input.substr(cut + 1);

    const vx::ParameterSet params = engine.parse_parameters(params_text);
    (void)engine.parse_parameters(input);

    const vx::Array x = vx::Array::LinSpaced(7, -3.0, 3.0);
    try {
        const vx::Value v = engine.safe_evaluate_1d(engine.build_1d_function(formula, params), x);
        if (v.is_scalar() && v.size() != 1) std::abort();
        if (v.is_complex() && v.im().size() != v.re().size()) std::abort();
    } catch (const vx::Error& e) {
        check_prefix(e, "Erro no cálculo 1D: ");
    }

    // Fixed grids keep every finding reproducible.
    static const vx::Grid gx = vx::Array::LinSpaced(12, -4.0, 7.0).reshaped(3, 4);
    static const vx::Grid gy = vx::Array::LinSpaced(12, 2.5, -3.0).reshaped(3, 4);
    try {
        (void)engine.safe_evaluate_2d(engine.build_2d_function(formula, params), gx, gy);
    } catch (const vx::Error& e) {
        check_prefix(e, "Erro no cálculo 2D: ");
    }
    try {
        (void)engine._resolve_params(params, vx::Value(gx), vx::Value(gy));
    } catch (const vx::Error&) {
        std::abort();  // resolving never fails: unusable deferred values stay deferred
    }
    return 0;
}
