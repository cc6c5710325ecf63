#pragma once
// ScriptedDialogs: answers every dialog from queues filled by a test and records what was shown.
// An unscripted file or colour dialog answers as if the user cancelled; an unscripted question is
// answered no.
#include <deque>
#include <optional>
#include <vector>

#include "ui/dialogs.h"

namespace vx {

class ScriptedDialogs : public Dialogs {
  public:
    enum class Kind { Warning, Error, Information, Question, OpenFile, OpenFiles, SaveFile, Color };
    struct Call {
        Kind kind;
        QString title;
        QString text;          // message text, or the filter string of a file dialog
        QString details = {};  // the technical trace behind an error's details button
    };
    // The scripted answers, each taken in turn (nothing = cancelled), and the calls made.
    std::deque<std::optional<QString>>& open_answers() { return open_answers_; }
    std::deque<QStringList>& open_many_answers() { return open_many_answers_; }
    std::deque<std::optional<QString>>& save_answers() { return save_answers_; }
    std::deque<std::optional<QString>>& color_answers() { return color_answers_; }
    std::deque<bool>& question_answers() { return question_answers_; }
    std::deque<std::optional<ExportSettings>>& export_answers() { return export_answers_; }
    const std::vector<Call>& calls() const { return calls_; }

    void warning(QWidget*, const QString& title, const QString& text) override {
        calls_.push_back({Kind::Warning, title, text});
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        calls_.push_back({Kind::Error, title, text});
    }
    void error_details(QWidget*, const QString& title, const QString& text,
                       const QString& details) override {
        calls_.push_back({Kind::Error, title, text, details});
    }
    void information(QWidget*, const QString& title, const QString& text) override {
        calls_.push_back({Kind::Information, title, text});
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        calls_.push_back({Kind::Question, title, text});
        if (question_answers_.empty()) return false;
        const bool r = question_answers_.front();
        question_answers_.pop_front();
        return r;
    }
    // The questions asked so far, in order.
    std::vector<Call> questions() const {
        std::vector<Call> r;
        for (const Call& c : calls_)
            if (c.kind == Kind::Question) r.push_back(c);
        return r;
    }
    std::optional<QString> open_file(QWidget*, const QString& title,
                                     const FileFilters& filters) override {
        calls_.push_back({Kind::OpenFile, title, filter_string(filters)});
        return pop(open_answers_);
    }
    QStringList open_files(QWidget*, const QString& title, const FileFilters& filters) override {
        calls_.push_back({Kind::OpenFiles, title, filter_string(filters)});
        if (open_many_answers_.empty()) return {};
        QStringList r = open_many_answers_.front();
        open_many_answers_.pop_front();
        return r;
    }
    std::optional<QString> save_file(QWidget*, const QString& title, const FileFilters& filters,
                                     const QString&) override {
        calls_.push_back({Kind::SaveFile, title, filter_string(filters)});
        return pop(save_answers_);
    }
    std::optional<QString> choose_color(QWidget*, const QString& title, const QString&) override {
        calls_.push_back({Kind::Color, title, QString()});
        return pop(color_answers_);
    }
    // GCC 12 warns that a copied std::optional of a Qt string "may be used uninitialized" (its
    // known false positive for optionals of non-trivial types); the copies below are plain.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    // Export settings: the next scripted answer (nothing = cancelled), else the initial ones.
    std::optional<ExportSettings> export_settings(QWidget*, const QString&,
                                                  const ExportSettings& initial) override {
        if (export_answers_.empty()) return initial;
        auto r = export_answers_.front();
        export_answers_.pop_front();
        return r;
    }

    // The message boxes shown so far (warnings, errors, information), in order.
    std::vector<Call> messages() const {
        std::vector<Call> r;
        for (const Call& c : calls_)
            if (c.kind == Kind::Warning || c.kind == Kind::Error || c.kind == Kind::Information)
                r.push_back(c);
        return r;
    }
    void clear() {
        calls_.clear();
    }

  private:
    std::deque<std::optional<QString>> open_answers_;
    std::deque<QStringList> open_many_answers_;
    std::deque<std::optional<QString>> save_answers_;
    std::deque<std::optional<QString>> color_answers_;
    std::deque<bool> question_answers_;
    std::vector<Call> calls_;
    std::deque<std::optional<ExportSettings>> export_answers_;
    static std::optional<QString> pop(std::deque<std::optional<QString>>& q) {
        if (q.empty()) return std::nullopt;
        auto r = q.front();
        q.pop_front();
        return r;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
};

}  // namespace vx
