/*
 * Builds a report's prepared pages from a loaded template, its linked datasets and its variables.
 * Report keeps that state, and prepare() creates Run objects. One Run checks every name the
 * template uses, an optional Run counts pages for [TotalPages], and a last Run lays the pages out.
 * A Run walks the title, page header, body data bands (one pass of a data band per dataset row),
 * summary and page footer. For each band it asks the beforePrint hook and the visibility rules,
 * lays the objects out, stretches text and places the band at the running offset y_. On fixed
 * pages it starts a new page when a band does not fit. The Run's per-dataset row cursor, y_, page
 * number, repeat header and noBreak_ flag are the state that its evaluation and page methods
 * share.
 */
#include "platform/report/Report.h"

#include "platform/report/Expression.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportMasks.h"
#include "platform/report/ReportText.h"
#include "platform/report/TemplateReader.h"
#include "platform/report/TextLayout.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace platform::report
{

namespace
{

// Matched in any letter case; "[Page]" evaluates to the number of the page being laid out,
// counting from 1.
constexpr const char *PageVariable = "Page";
// 10 km of content on one page, far beyond any receipt and far below the range of Unit.
constexpr long long MaxPageContent = 1000000000;
// During the counting pass it evaluates to 0, because run() is then given a total of 0.
constexpr const char *TotalPagesVariable = "TotalPages";

// Names a band or object in error messages, e.g. a band named Header gives `faixa "Header"` and an
// unnamed object gives `objeto sem nome`.
std::string describe(const ReportObject &object)
{
    std::string kind = object.isBand() ? "faixa" : "objeto";
    return kind + (object.name.empty() ? std::string(" sem nome") : " \"" + object.name + "\"");
}

// The value of an expression while the report prints.
struct Value {
    // Null comes from an empty dataset cell; its text is empty, so it reads as "" and is false.
    enum class Kind { Null, Text, Number } kind = Kind::Null;
    std::string text;
    double number = 0;

    // A date field is a Text value that also keeps its number, so comparisons against it go by its
    // formatted text.
    std::string asText() const { return kind == Kind::Number ? formatPlainNumber(number) : text; }
    // Only the text counts for Text and Null, so the text '0' is true and an empty cell is false.
    bool truthy() const
    {
        if (kind == Kind::Number)
            return number != 0;
        return !text.empty();
    }
};

} // namespace

// One preparation: walks the template's bands over the datasets and builds pages.
class Report::Run
{
public:
    // Each linked dataset starts at row 0, so references outside a data band read the first row.
    Run(Report &report, const std::string &source) : report_(report), t_(*report.template_), source_(source)
    {
        for (Dataset *d : report.datasets_)
            cursor_[d] = 0;
    }

    [[noreturn]] void fail(const std::string &where, const std::string &what) const
    {
        throw ReportError("Modelo de relatório \"" + source_ + "\": " + where + ": " + what);
    }

    // Where an expression sits, for the messages of the expression parser.
    std::string at(const std::string &where) const
    {
        return "Modelo de relatório \"" + source_ + "\": " + where;
    }

    // Case-insensitive, first match in the order the datasets were added.
    Dataset *dataset(const std::string &name) const
    {
        for (Dataset *d : report_.datasets_)
            if (text::equalsIgnoreCase(d->name(), name))
                return d;
        return nullptr;
    }

    // Points into report_.variables_, so the pointer is valid only until a variable is added or
    // changed.
    const std::string *variableExpression(const std::string &name) const
    {
        for (const auto &[key, value] : report_.variables_)
            if (text::equalsIgnoreCase(key, name))
                return &value;
        return nullptr;
    }

    static bool isPageVariable(const std::string &name)
    {
        return text::equalsIgnoreCase(name, PageVariable) || text::equalsIgnoreCase(name, TotalPagesVariable);
    }

    // Raises the template error when a reference names something that does not exist.
    void check(const expr::Reference &ref, const std::string &where, int depth = 0) const
    {
        // A reference without a dataset is either [Page]/[TotalPages] or a report variable. A
        // variable whose expression is itself a reference is followed further. After 17 hops
        // (depth above 16) the chain is reported as self-referring, which is how A referring to A
        // ends.
        if (ref.dataset.empty()) {
            if (isPageVariable(ref.name)) {
                if (!ref.mask.empty())
                    fail(where, "\"[" + ref.name + "]\" não aceita máscara");
                return;
            }
            const std::string *expression = variableExpression(ref.name);
            if (!expression)
                fail(where, "a variável \"" + ref.name + "\" não existe");
            if (depth > 16)
                fail(where, "a variável \"" + ref.name + "\" refere-se a si mesma");
            expr::Operand operand = expr::parseOperand(*expression, at("variável \"" + ref.name + "\""));
            if (operand.kind == expr::Operand::Kind::Reference)
                check(operand.reference, where, depth + 1);
            return;
        }
        // Dataset references need a linked dataset and an existing field. Masks are allowed only
        // on Float, Integer and DateTime fields.
        Dataset *d = dataset(ref.dataset);
        if (!d)
            fail(where, "o conjunto de dados \"" + ref.dataset + "\" não está ligado ao relatório");
        int field = d->fieldIndex(ref.name);
        if (field < 0)
            fail(where, "o campo \"" + ref.name + "\" não existe no conjunto de dados \"" + d->name() + "\"");
        FieldType type = d->fields()[field].type;
        if (!ref.mask.empty() && type != FieldType::Float && type != FieldType::Integer &&
            type != FieldType::DateTime)
            fail(where, "a máscara de \"[" + ref.dataset + "." + ref.name +
                            "]\" só se aplica a campos numéricos ou de data");
    }

    // Literal numbers and texts name nothing, so only references are checked.
    void checkOperand(const expr::Operand &operand, const std::string &where) const
    {
        if (operand.kind == expr::Operand::Kind::Reference)
            check(operand.reference, where);
    }

    // Every name the template uses must exist before anything is laid out, so a bad template
    // fails the same way whatever the data.
    void validate() const
    {
        // Variables are checked even when no object uses them.
        for (const auto &[name, expression] : report_.variables_) {
            std::string where = "variável \"" + name + "\"";
            checkOperand(expr::parseOperand(expression, at(where)), where);
        }
        for (ReportObject *object : t_.all()) {
            std::string where = describe(*object);
            if (!object->visibleIf.empty()) {
                expr::Condition c = expr::parseCondition(object->visibleIf, at(where));
                checkOperand(c.left, where);
                if (!c.op.empty())
                    checkOperand(c.right, where);
            }
            if (object->kind == ObjectKind::Text)
                for (const auto &segment : expr::parseText(object->text, at(where)))
                    if (segment.isReference)
                        check(segment.reference, where);
            // The field is split at its first dot. "Vendas.Foto" reads field "Foto" of dataset
            // "Vendas".
            if (object->kind == ObjectKind::Picture && !object->field.empty()) {
                auto dot = object->field.find('.');
                if (dot == std::string::npos)
                    fail(where, "\"field\" deve ser \"Conjunto.Campo\"");
                expr::Reference ref{object->field.substr(0, dot), object->field.substr(dot + 1), {}};
                check(ref, where);
                // Safe to look up directly, since check() above already failed on an unknown
                // dataset or field.
                FieldType type =
                    dataset(ref.dataset)->fields()[dataset(ref.dataset)->fieldIndex(ref.name)].type;
                if (type != FieldType::Blob && type != FieldType::Graphic)
                    fail(where, "o campo \"" + ref.name + "\" não é uma imagem (blob ou graphic)");
            }
            // An empty dataset name is allowed; printData then prints the band once.
            if (object->kind == ObjectKind::Data && !object->dataset.empty() && !dataset(object->dataset))
                fail(where, "o conjunto de dados \"" + object->dataset + "\" não está ligado ao relatório");
        }
    }

    // Only the texts of Text objects are scanned, to decide whether prepare() needs the counting
    // pass.
    bool usesTotalPages() const
    {
        for (ReportObject *object : t_.all())
            if (object->kind == ObjectKind::Text)
                for (const auto &segment : expr::parseText(object->text, at(describe(*object))))
                    if (segment.isReference && segment.reference.dataset.empty() &&
                        text::equalsIgnoreCase(segment.reference.name, TotalPagesVariable))
                        return true;
        return false;
    }

    // Each evaluation repeats check(), so a variable chain is bounded by the same depth limit
    // here. Dataset values are read at the row the cursor currently points to.
    Value evaluate(const expr::Reference &ref, const std::string &where, int depth = 0) const
    {
        check(ref, where, depth);
        Value out;
        if (ref.dataset.empty()) {
            if (text::equalsIgnoreCase(ref.name, PageVariable))
                return Value{Value::Kind::Number, {}, static_cast<double>(pageNumber_)};
            if (text::equalsIgnoreCase(ref.name, TotalPagesVariable))
                return Value{Value::Kind::Number, {}, static_cast<double>(totalPages_)};
            expr::Operand operand = expr::parseOperand(*variableExpression(ref.name), at(where));
            return evaluate(operand, where, depth + 1);
        }
        Dataset *d = dataset(ref.dataset);
        int field = d->fieldIndex(ref.name);
        const FieldValue &cell = d->value(cursor_.at(d), field);
        FieldType type = d->fields()[field].type;
        if (std::holds_alternative<std::monostate>(cell))
            return out;
        if (const std::string *s = std::get_if<std::string>(&cell)) {
            out.kind = Value::Kind::Text;
            // Graphic fields hold picture bytes, so as text they read empty.
            out.text = type == FieldType::Graphic ? std::string() : *s;
            return out;
        }
        double number = std::holds_alternative<double>(cell)
                            ? std::get<double>(cell)
                            : static_cast<double>(std::get<std::int32_t>(cell));
        // Dates become text at once through their mask, even when the mask is empty.
        if (type == FieldType::DateTime) {
            out.kind = Value::Kind::Text;
            out.text = formatDateMask(number, ref.mask);
            out.number = number;
            return out;
        }
        out.kind = Value::Kind::Number;
        out.number = number;
        // A mask turns a number into text. Without one it stays a Number and prints with
        // formatPlainNumber.
        if (!ref.mask.empty()) {
            out.kind = Value::Kind::Text;
            out.text = formatNumberMask(number, ref.mask);
        }
        return out;
    }

    Value evaluate(const expr::Operand &operand, const std::string &where, int depth = 0) const
    {
        switch (operand.kind) {
        case expr::Operand::Kind::Reference:
            return evaluate(operand.reference, where, depth);
        case expr::Operand::Kind::Number:
            return Value{Value::Kind::Number, {}, operand.number};
        case expr::Operand::Kind::Text:
            break;
        }
        return Value{Value::Kind::Text, operand.text, 0};
    }

    // Compares as numbers only when both sides are Numbers; otherwise the two asText() results are
    // compared byte by byte. For example, the text '10' against the number 9 compares "10" with
    // "9" and comes out smaller.
    bool holds(const ReportObject &object) const
    {
        if (object.visibleIf.empty())
            return true;
        std::string where = describe(object);
        expr::Condition c = expr::parseCondition(object.visibleIf, at(where));
        Value left = evaluate(c.left, where);
        if (c.op.empty())
            return left.truthy();
        Value right = evaluate(c.right, where);
        int order;
        if (left.kind == Value::Kind::Number && right.kind == Value::Kind::Number)
            order = left.number < right.number ? -1 : (left.number > right.number ? 1 : 0);
        else {
            int cmp = left.asText().compare(right.asText());
            order = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
        }
        if (c.op == "=" || c.op == "==")
            return order == 0;
        if (c.op == "<>")
            return order != 0;
        if (c.op == "<")
            return order < 0;
        if (c.op == "<=")
            return order <= 0;
        if (c.op == ">")
            return order > 0;
        if (c.op == ">=")
            return order >= 0;
        // An unknown operator fails only after both sides have been evaluated.
        fail(where, "operador desconhecido \"" + c.op + "\"");
    }

    // Literal segments are copied as they are; each reference is replaced by its value's text.
    std::string resolveText(const ReportObject &object) const
    {
        std::string where = describe(object);
        std::string out;
        for (const auto &segment : expr::parseText(object.text, at(where)))
            out += segment.isReference ? evaluate(segment.reference, where).asText() : segment.literal;
        return out;
    }

    // The hook first, then the object's own flag and condition.
    bool shows(ReportObject &object) const
    {
        if (report_.beforePrint_)
            report_.beforePrint_(object);
        return object.visible && holds(object);
    }

    // Without a field the template's own picture is used, which the hook may have set. A field's
    // bytes are decoded by Qt, and an empty cell or undecodable bytes give a null image.
    QImage pictureOf(const ReportObject &object) const
    {
        if (object.field.empty())
            return object.picture;
        auto dot = object.field.find('.');
        Dataset *d = dataset(object.field.substr(0, dot));
        const FieldValue &cell = d->value(cursor_.at(d), d->fieldIndex(object.field.substr(dot + 1)));
        QImage image;
        if (const std::string *bytes = std::get_if<std::string>(&cell))
            image.loadFromData(QByteArray::fromRawData(bytes->data(), static_cast<int>(bytes->size())));
        return image;
    }

    // originalTop and originalBottom are the object's box in band coordinates before any shift.
    // growth is how much a stretched text grew.
    struct Placed {
        PreparedItem item;
        Unit originalTop = 0, originalBottom = 0, growth = 0;
    };

    // A band about to print: the objects that show, decided once, laid out for a page number.
    struct BandInstance {
        ReportObject *band = nullptr;
        std::vector<ReportObject *> objects;
        std::vector<QImage> pictures;
    };

    // Runs the hook and reads pictures once, at the current row, so a relayout on a new page shows
    // the same objects and images.
    BandInstance decide(ReportObject &band) const
    {
        BandInstance out;
        out.band = &band;
        for (auto &object : band.objects)
            if (shows(*object)) {
                out.objects.push_back(object.get());
                out.pictures.push_back(object->kind == ObjectKind::Picture ? pictureOf(*object) : QImage());
            }
        return out;
    }

    // `height` returns the band's laid-out height: the template height, or more when stretched
    // objects push content lower.
    std::vector<PreparedItem> layoutBand(const BandInstance &instance, Unit &height) const
    {
        std::vector<Placed> placed;
        for (std::size_t i = 0; i < instance.objects.size(); ++i) {
            const ReportObject &o = *instance.objects[i];
            Placed p;
            p.originalTop = o.top;
            p.originalBottom = o.top + o.height;
            PreparedItem &item = p.item;
            item.name = o.name;
            item.left = o.left;
            item.top = o.top;
            item.width = o.width;
            item.height = o.height;
            item.color = o.color;
            switch (o.kind) {
            case ObjectKind::Text: {
                item.kind = PreparedItem::Kind::Text;
                item.font = o.font;
                textlayout::LaidText laid =
                    textlayout::layout(resolveText(o), o.font, o.width, o.align, o.wordWrap);
                // Stretching only grows a box, never shrinks it.
                if (o.stretch && laid.height > o.height) {
                    p.growth = laid.height - o.height;
                    item.height = laid.height;
                } else if (!o.stretch) {
                    // What does not fit the box is cut, whole lines at a time; the first line always shows.
                    std::size_t fit = std::max<std::size_t>(1, o.height / std::max(1, laid.lineHeight));
                    if (laid.lines.size() > fit) {
                        laid.lines.resize(fit);
                        laid.height = static_cast<Unit>(fit) * laid.lineHeight;
                    }
                }
                // Example: a box 500 high holding text 360 high gets offset 70 when centred and
                // 140 at the bottom.
                Unit offset = 0;
                if (laid.height < item.height) {
                    if (o.valign == VAlign::Center)
                        offset = (item.height - laid.height) / 2;
                    else if (o.valign == VAlign::Bottom)
                        offset = item.height - laid.height;
                }
                for (auto &line : laid.lines) {
                    line.baseline += offset;
                    line.top += offset;
                }
                item.lines = std::move(laid.lines);
                break;
            }
            case ObjectKind::Picture: {
                item.kind = PreparedItem::Kind::Picture;
                item.picture = instance.pictures[i];
                item.smooth = o.smooth;
                // A null picture skips placed.push_back, so the object leaves no item at all.
                if (item.picture.isNull())
                    continue;
                // Scales the picture to the largest size inside the box. A 400×100 image in a
                // 2000×1000 box gets scale min(5, 10) = 5, giving 2000×500; centring then adds 250
                // to the top.
                if (o.keepAspect && item.picture.width() > 0 && item.picture.height() > 0) {
                    double scale = std::min(static_cast<double>(o.width) / item.picture.width(),
                                            static_cast<double>(o.height) / item.picture.height());
                    Unit w = static_cast<Unit>(std::lround(item.picture.width() * scale));
                    Unit h = static_cast<Unit>(std::lround(item.picture.height() * scale));
                    if (o.center) {
                        item.left += (o.width - w) / 2;
                        item.top += (o.height - h) / 2;
                    }
                    item.width = w;
                    item.height = h;
                }
                break;
            }
            case ObjectKind::Line:
            case ObjectKind::Rect:
                item.kind = o.kind == ObjectKind::Line ? PreparedItem::Kind::Line : PreparedItem::Kind::Rect;
                item.lineWidth = o.lineWidth;
                item.filled = o.filled;
                item.fillColor = o.fillColor;
                break;
            default:
                break;
            }
            placed.push_back(std::move(p));
        }
        // A stretched object pushes down everything that starts below its original bottom edge,
        // and whatever that pushes in turn.
        std::vector<std::size_t> order(placed.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return placed[a].originalTop < placed[b].originalTop;
        });
        std::vector<Unit> shift(placed.size(), 0);
        height = instance.band->height;
        for (std::size_t a = 0; a < order.size(); ++a) {
            Placed &p = placed[order[a]];
            for (std::size_t b = 0; b < a; ++b) {
                const Placed &above = placed[order[b]];
                if (above.originalBottom <= p.originalTop)
                    shift[order[a]] = std::max(shift[order[a]], shift[order[b]] + above.growth);
            }
            p.item.top += shift[order[a]];
            // Only moved or grown objects can extend the band; the template's band height is the
            // floor.
            if (shift[order[a]] > 0 || p.growth > 0)
                height = std::max(height, p.item.top + p.item.height);
        }
        std::vector<PreparedItem> out;
        out.reserve(placed.size());
        for (auto &p : placed)
            out.push_back(std::move(p.item));
        return out;
    }

    // Page handling -------------------------------------------------------------------------

    Unit bottomLimit() const
    {
        const PageSetup &p = t_.page;
        Unit footer = (t_.pageFooter && t_.pageFooter->visible) ? t_.pageFooter->height : 0;
        return p.height - p.marginTop - p.marginBottom - footer;
    }

    // Title (first page only), page header and the current repeat header print under noBreak_, so
    // they never trigger a break. pageTop_ then marks where body content starts.
    void startPage()
    {
        const PageSetup &p = t_.page;
        PreparedPage page;
        page.width = p.width;
        page.fixedHeight = p.height;
        page.continuous = p.continuous;
        page.marginLeft = p.marginLeft;
        page.marginTop = p.marginTop;
        page.marginRight = p.marginRight;
        page.marginBottom = p.marginBottom;
        pages_.push_back(std::move(page));
        ++pageNumber_;
        y_ = 0;
        noBreak_ = true;
        if (pageNumber_ == 1 && t_.title)
            printBand(*t_.title);
        if (t_.pageHeader)
            printBand(*t_.pageHeader);
        if (repeatHeader_)
            printBand(*repeatHeader_);
        noBreak_ = false;
        pageTop_ = y_;
    }

    // On fixed pages the footer is pushed down to the bottom limit. On continuous pages it follows
    // the content directly. contentHeight feeds PreparedPage::height().
    void finishPage()
    {
        if (t_.pageFooter) {
            if (!t_.page.continuous)
                y_ = std::max(y_, bottomLimit());
            noBreak_ = true;
            printBand(*t_.pageFooter);
            noBreak_ = false;
        }
        pages_.back().contentHeight = y_;
    }

    // Shifts the band's items from band coordinates to page content coordinates. For continuous
    // pages it records the band start, where cutToHeight may later cut.
    void place(std::vector<PreparedItem> items, Unit height)
    {
        // Lengths are ints of hundredths of a millimetre: a page that would outgrow them (a
        // crafted template of huge bands over many rows) is refused, never wrapped round.
        if (static_cast<long long>(y_) + height > MaxPageContent)
            fail("página", "o conteúdo passa da altura máxima de uma página");
        if (t_.page.continuous)
            pages_.back().bandTops.push_back(y_);
        for (auto &item : items) {
            item.top += y_;
            pages_.back().items.push_back(std::move(item));
        }
        y_ += height;
    }

    // A band that does not fit moves to a new page only if the page already holds body content. A
    // band taller than an empty page is therefore placed anyway rather than breaking forever.
    void printBand(ReportObject &band)
    {
        if (shows(band)) {
            BandInstance instance = decide(band);
            Unit height = 0;
            std::vector<PreparedItem> items = layoutBand(instance, height);
            if (!t_.page.continuous && !noBreak_ && y_ + height > bottomLimit() && y_ > pageTop_) {
                finishPage();
                startPage();
                // Laid out again for the new page's number; the objects shown stay the same.
                items = layoutBand(instance, height);
            }
            place(std::move(items), height);
            // The child prints after its parent even when the parent moved pages, and it may break
            // again on its own.
            if (band.child)
                printBand(*band.child);
        }
    }

    // A band with no dataset prints once. An inactive or empty dataset prints nothing, not even
    // its header or footer.
    void printData(ReportObject &band)
    {
        Dataset *d = band.dataset.empty() ? nullptr : dataset(band.dataset);
        int rows = d ? (d->active() ? d->rowCount() : 0) : 1;
        if (rows == 0)
            return;
        if (d)
            cursor_[d] = 0;
        if (band.header) {
            printBand(*band.header);
            // Set only after the header has printed, so the first page does not show it twice.
            if (band.header->repeatHeader)
                repeatHeader_ = band.header.get();
        }
        for (int row = 0; row < rows; ++row) {
            if (d)
                cursor_[d] = row;
            printBand(band);
        }
        // Cleared before the footer, so a break before the footer does not repeat the header.
        repeatHeader_ = nullptr;
        if (band.footer)
            printBand(*band.footer);
    }

    // A Run is used once: the pages are moved out of it.
    std::vector<PreparedPage> run(int totalPages)
    {
        totalPages_ = totalPages;
        startPage();
        for (auto &band : t_.body)
            printData(*band);
        if (t_.summary)
            printBand(*t_.summary);
        finishPage();
        return std::move(pages_);
    }

private:
    Report &report_;
    const ReportTemplate &t_;
    std::string source_;
    // Current row of each linked dataset; evaluate() and pictureOf() read through it.
    std::map<Dataset *, int> cursor_;
    std::vector<PreparedPage> pages_;
    int pageNumber_ = 0;
    int totalPages_ = 0;
    Unit y_ = 0;
    Unit pageTop_ = 0;
    bool noBreak_ = false; // page headers and footers never break a page
    ReportObject *repeatHeader_ = nullptr;
};

Report::Report() = default;
Report::~Report() = default;
Report::Report(Report &&) noexcept = default;
Report &Report::operator=(Report &&) noexcept = default;

// fileName_ is set after loadFromText, which clears it. If reading fails, the previous template
// stays loaded.
void Report::loadFromFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ReportError("Não foi possível abrir o modelo de relatório \"" + path + "\"");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw ReportError("Não foi possível ler o modelo de relatório \"" + path + "\"");
    loadFromText(content, path);
    fileName_ = path;
}

void Report::loadFromText(std::string_view text, const std::string &source)
{
    // A UTF-8 byte order mark is skipped before parsing.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // readTemplate may throw; template_ is replaced only after it succeeds.
    auto loaded = readTemplate(text, source);
    template_ = std::move(loaded);
    fileName_.clear();
    source_ = source;
    // Variables set with setVariable are dropped in favour of the new template's defaults.
    variables_ = template_->variables;
}

void Report::clearDatasets()
{
    datasets_.clear();
}

// The same dataset added twice is kept once; only its address is stored.
void Report::addDataset(Dataset &dataset)
{
    for (Dataset *d : datasets_)
        if (d == &dataset)
            return;
    datasets_.push_back(&dataset);
}

// Replacing keeps the variable's first spelling and position; new names are appended.
void Report::setVariable(const std::string &name, const std::string &expression)
{
    for (auto &[key, value] : variables_)
        if (text::equalsIgnoreCase(key, name)) {
            value = expression;
            return;
        }
    variables_.emplace_back(name, expression);
}

std::string Report::variable(const std::string &name) const
{
    for (const auto &[key, value] : variables_)
        if (text::equalsIgnoreCase(key, name))
            return value;
    return {};
}

ReportObject *Report::findObject(std::string_view name) const
{
    if (!template_ || name.empty())
        return nullptr;
    return template_->find(name);
}

std::atomic<long> Report::preparations_{0};

// The counter rises once per call, whatever the number of passes. If anything throws, pages_ is
// left as it was, because it is replaced or extended only at the end.
bool Report::prepare(bool clearPrevious)
{
    if (!template_)
        throw ReportError("Nenhum modelo de relatório carregado");
    ++preparations_;
    Run check(*this, source_);
    check.validate();
    std::vector<PreparedPage> pages;
    int total = 0;
    // With two passes the beforePrint hook runs twice for each band and object it reaches.
    if (check.usesTotalPages()) {
        // A first pass counts the pages so that "[TotalPages]" is known on every page.
        total = static_cast<int>(Run(*this, source_).run(0).size());
    }
    pages = Run(*this, source_).run(total);
    if (clearPrevious)
        pages_ = std::move(pages);
    else
        std::move(pages.begin(), pages.end(), std::back_inserter(pages_));
    // Failures are raised as ReportError, so a return always reports true.
    return true;
}

} // namespace platform::report
