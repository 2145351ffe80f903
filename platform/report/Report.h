#pragma once

#include "platform/report/Dataset.h"
#include "platform/report/PreparedPage.h"
#include "platform/report/ReportTemplate.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::report
{

// A report: a template loaded from a file or a text, the datasets it may read, its variables,
// and the pages it prepares. Output (printer, preview, PDF, image) takes the prepared pages.
//
// Fonts are measured with Qt, so a QGuiApplication (or QApplication) must exist while preparing.
class Report
{
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;
    Report(Report &&) noexcept;
    Report &operator=(Report &&) noexcept;

    // Replace the template; variables go back to the template's defaults. Prepared pages stay
    // until the next preparation. A missing or unreadable file, or a bad template, raises
    // ReportError naming the file.
    void loadFromFile(const std::string &path);
    // `source` names the template in error messages.
    void loadFromText(std::string_view text, const std::string &source = "(texto)");
    bool loaded() const { return template_ != nullptr; }
    // The file of the last loadFromFile; empty after loadFromText.
    const std::string &fileName() const { return fileName_; }
    const ReportTemplate *reportTemplate() const { return template_.get(); }

    // The datasets the template may read, by their names. Not owned.
    void clearDatasets();
    void addDataset(Dataset &dataset);
    const std::vector<Dataset *> &datasets() const { return datasets_; }

    // A variable holds an expression: 'text' (single quotes), a number, or a reference such as
    // [Dataset.Field]. Setting an unknown variable creates it.
    void setVariable(const std::string &name, const std::string &expression);
    // The expression, or empty when there is no such variable.
    std::string variable(const std::string &name) const;

    // A band or object of the loaded template by name (any letter case); nullptr when absent.
    ReportObject *findObject(std::string_view name) const;

    // Called before each band and object prints (once per row for a data band and its objects),
    // before its visibility is decided: the handler may show or hide it or set its picture.
    using BeforePrint = std::function<void(ReportObject &sender)>;
    void setOnBeforePrint(BeforePrint handler) { beforePrint_ = std::move(handler); }

    // Lays the report out. With `clearPrevious` false the new pages follow the pages already
    // prepared (several documents in one set of pages). Raises ReportError when no template is
    // loaded or the template uses a dataset, field or variable that does not exist.
    bool prepare(bool clearPrevious = true);

    // How many preparations every report of the program has run so far: a print and its
    // preview must lay a receipt out once, and this is where that can be seen.
    static long preparationCount() { return preparations_.load(); }

    std::vector<PreparedPage> &preparedPages() { return pages_; }
    const std::vector<PreparedPage> &preparedPages() const { return pages_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }

private:
    class Run;

    std::unique_ptr<ReportTemplate> template_;
    std::string fileName_;
    std::string source_;
    std::vector<Dataset *> datasets_;
    std::vector<std::pair<std::string, std::string>> variables_;
    BeforePrint beforePrint_;
    std::vector<PreparedPage> pages_;
    static std::atomic<long> preparations_;
};

} // namespace platform::report
