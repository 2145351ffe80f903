/*
 * Parses a JSON report template into a ReportTemplate. It checks the keys of each node against a
 * list for that node, and on any fault raises ReportError with a Portuguese message naming the
 * template source and the place. Reader::read parses the text, checks the format tag and version,
 * then reads the page setup, the default font, the variables and the bands in that order. band
 * recurses into header, footer and child bands, and object reads each placed object. A Reader
 * keeps the default font that text objects start from and a case-insensitive set of names shared
 * by variables, bands and objects, so each instance serves one read.
 */
#include "platform/report/TemplateReader.h"

#include "platform/Text.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>
#include <new>
#include <set>

namespace platform::report
{

namespace
{

using nlohmann::json;

// Bands nest through "child", "header" and "footer". A real receipt goes two or three levels
// deep; the limit keeps a crafted file from exhausting the stack while it is read or printed.
constexpr int MaxBandDepth = 32;

// All state of one read; readTemplate builds a fresh Reader per call, so names and the default
// font never carry over between templates.
class Reader
{
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    // Every error path ends here. Being [[noreturn]], it can close a branch without a return
    // value. A non-empty `where` such as "faixa \"total\"" yields "Modelo de relatório \"src\":
    // faixa \"total\": what", and an empty one drops the middle part.
    [[noreturn]] void fail(const std::string &where, const std::string &what) const
    {
        throw ReportError("Modelo de relatório \"" + source_ + "\": " + (where.empty() ? "" : where + ": ") +
                          what);
    }

    // Fails on a non-object node and on any key missing from `keys`, so a misspelt key is reported
    // instead of silently ignored; each key is compared against the whole list.
    void onlyKeys(const json &node, const std::string &where, std::initializer_list<const char *> keys) const
    {
        if (!node.is_object())
            fail(where, "esperado um objeto JSON");
        for (auto it = node.begin(); it != node.end(); ++it) {
            bool known = false;
            for (const char *key : keys)
                known = known || it.key() == key;
            if (!known)
                fail(where, "chave desconhecida \"" + it.key() + "\"");
        }
    }

    // Returns a pointer into `node`, valid while `node` lives, or nullptr when the key is absent;
    // callers take the null as the cue to use their default.
    const json *find(const json &node, const char *key) const
    {
        auto it = node.find(key);
        return it == node.end() ? nullptr : &*it;
    }

    // An absent key yields `def` unless `required`. A present key with a non-string value, an
    // explicit null included, fails rather than counting as absent.
    std::string string(const json &node, const char *key, const std::string &where,
                       const std::string &def = {}, bool required = false) const
    {
        const json *value = find(node, key);
        if (!value) {
            if (required)
                fail(where, std::string("falta a chave \"") + key + "\"");
            return def;
        }
        if (!value->is_string())
            fail(where, std::string("\"") + key + "\" deve ser um texto");
        return value->get<std::string>();
    }

    // Same rule as string(): absence gives `def`, any non-boolean value fails; there is no
    // required form.
    bool boolean(const json &node, const char *key, const std::string &where, bool def) const
    {
        const json *value = find(node, key);
        if (!value)
            return def;
        if (!value->is_boolean())
            fail(where, std::string("\"") + key + "\" deve ser true ou false");
        return value->get<bool>();
    }

    // Integers and floats are both read as double. The range is inclusive and NaN or infinity
    // fail. The default is returned unchecked, so each caller's default has to lie within its own
    // range.
    double number(const json &node, const char *key, const std::string &where, double def, double min,
                  double max, bool required = false) const
    {
        const json *value = find(node, key);
        if (!value) {
            if (required)
                fail(where, std::string("falta a chave \"") + key + "\"");
            return def;
        }
        if (!value->is_number())
            fail(where, std::string("\"") + key + "\" deve ser um número");
        double n = value->get<double>();
        if (!std::isfinite(n) || n < min || n > max)
            fail(where, std::string("\"") + key + "\" fora do intervalo permitido");
        return n;
    }

    // Template lengths are millimetres; the engine works in hundredths.
    Unit length(const json &node, const char *key, const std::string &where, double defMm,
                bool required = false) const
    {
        // Millimetres times 100, rounded to the nearest unit: the 0.2 mm line width default gives
        // 20. The 0 to 10000 mm range rejects negative lengths.
        return static_cast<Unit>(std::lround(number(node, key, where, defMm, 0, 10000, required) * 100));
    }

    // A non-string value becomes empty text, so it fails the same length test as a malformed
    // colour. Each of the six hex digits shifts the result four bits: "#00FF80" accumulates to
    // 0x00FF80.
    std::uint32_t color(const json &node, const char *key, const std::string &where, std::uint32_t def) const
    {
        const json *value = find(node, key);
        if (!value)
            return def;
        std::string text = value->is_string() ? value->get<std::string>() : std::string();
        if (text.size() != 7 || text[0] != '#')
            fail(where, std::string("\"") + key + "\" deve ser uma cor \"#RRGGBB\"");
        std::uint32_t out = 0;
        for (std::size_t i = 1; i < 7; ++i) {
            const int digit = platform::hexDigitValue(text[i]);
            if (digit < 0)
                fail(where, std::string("\"") + key + "\" deve ser uma cor \"#RRGGBB\"");
            out = out * 16 + static_cast<std::uint32_t>(digit);
        }
        return out;
    }

    // Starts from `base` and overrides only the keys present, so a template can change just the
    // size of the inherited font; size must lie between 1 and 200.
    FontSpec font(const json &node, const std::string &where, const FontSpec &base) const
    {
        onlyKeys(node, where + " (fonte)", {"family", "size", "bold", "italic"});
        FontSpec out = base;
        out.family = string(node, "family", where, base.family);
        out.size = number(node, "size", where, base.size, 1, 200);
        out.bold = boolean(node, "bold", where, base.bold);
        out.italic = boolean(node, "italic", where, base.italic);
        return out;
    }

    // Unnamed items are skipped, so any number may stay nameless. Names are compared after ASCII
    // lowercasing, so "Total" and "total" clash, and a variable clashes with a band or object of
    // the same name.
    void rememberName(const std::string &name, const std::string &where)
    {
        if (name.empty())
            return;
        if (!names_.insert(text::lowerAscii(name)).second)
            fail(where, "o nome \"" + name + "\" já é usado por outro objeto do relatório");
    }

    // Reads one placed object: the type-specific keys first, then the shared geometry, visibility
    // and name. Messages name the object by its name, or by its type when unnamed.
    std::unique_ptr<ReportObject> object(const json &node, const std::string &bandWhere)
    {
        if (!node.is_object())
            fail(bandWhere, "cada objeto deve ser um objeto JSON");
        // The type is required and read before the key check, because the allowed keys depend on
        // it.
        std::string type = string(node, "type", bandWhere, {}, true);
        auto out = std::make_unique<ReportObject>();
        out->name = string(node, "name", bandWhere);
        std::string where = bandWhere + ", objeto \"" + (out->name.empty() ? type : out->name) + "\"";
        if (type == "text") {
            onlyKeys(node, where,
                     {"type", "name", "left", "top", "width", "height", "visible", "visibleIf", "text",
                      "font", "align", "valign", "wordWrap", "stretch", "color"});
            out->kind = ObjectKind::Text;
            out->text = string(node, "text", where);
            // A missing "font" is read as an empty object, so the object gets font_ unchanged.
            // font_ is already final here, because read() sets it before reading any band.
            out->font = font(node.contains("font") ? node["font"] : json::object(), where, font_);
            std::string align = string(node, "align", where, "left");
            if (align == "left")
                out->align = HAlign::Left;
            else if (align == "center")
                out->align = HAlign::Center;
            else if (align == "right")
                out->align = HAlign::Right;
            else
                fail(where, "\"align\" deve ser \"left\", \"center\" ou \"right\"");
            std::string valign = string(node, "valign", where, "top");
            if (valign == "top")
                out->valign = VAlign::Top;
            else if (valign == "center")
                out->valign = VAlign::Center;
            else if (valign == "bottom")
                out->valign = VAlign::Bottom;
            else
                fail(where, "\"valign\" deve ser \"top\", \"center\" ou \"bottom\"");
            out->wordWrap = boolean(node, "wordWrap", where, true);
            out->stretch = boolean(node, "stretch", where, false);
            out->color = color(node, "color", where, 0x000000);
        } else if (type == "picture") {
            onlyKeys(node, where,
                     {"type", "name", "left", "top", "width", "height", "visible", "visibleIf", "field",
                      "keepAspect", "center", "smooth"});
            out->kind = ObjectKind::Picture;
            out->field = string(node, "field", where);
            out->keepAspect = boolean(node, "keepAspect", where, true);
            out->center = boolean(node, "center", where, true);
            out->smooth = boolean(node, "smooth", where, true);
        } else if (type == "line" || type == "rect") {
            onlyKeys(node, where,
                     {"type", "name", "left", "top", "width", "height", "visible", "visibleIf", "lineWidth",
                      "color", "fill"});
            out->kind = type == "line" ? ObjectKind::Line : ObjectKind::Rect;
            out->lineWidth = length(node, "lineWidth", where, 0.2);
            out->color = color(node, "color", where, 0x000000);
            // The presence of "fill" alone turns filling on. For a line the key is rejected rather
            // than ignored.
            if (node.contains("fill")) {
                if (type == "line")
                    fail(where, "uma linha não tem \"fill\"");
                out->filled = true;
                out->fillColor = color(node, "fill", where, 0xFFFFFF);
            }
        } else {
            fail(where, "tipo de objeto desconhecido \"" + type + "\"");
        }
        // Width and height are required for every kind; left and top default to 0.
        out->left = length(node, "left", where, 0);
        out->top = length(node, "top", where, 0);
        out->width = length(node, "width", where, 0, true);
        out->height = length(node, "height", where, 0, true);
        out->visible = boolean(node, "visible", where, true);
        out->visibleIf = string(node, "visibleIf", where);
        // Registered last, so an object that fails any earlier check never claims its name.
        rememberName(out->name, where);
        return out;
    }

    // `depth` is 1 for a top-level band, and each header, footer or child adds one. A chain of 32
    // levels is read; the 33rd fails before any of its keys are read.
    std::unique_ptr<ReportObject> band(const json &node, ObjectKind kind, const std::string &typeName,
                                       int depth = 1)
    {
        if (!node.is_object())
            fail("", "cada faixa deve ser um objeto JSON");
        if (depth > MaxBandDepth)
            fail("", "faixas aninhadas em mais de " + std::to_string(MaxBandDepth) + " níveis");
        auto out = std::make_unique<ReportObject>();
        out->kind = kind;
        // The name is read before the key check so that later messages can name the band; until
        // then `typeName` serves as the location.
        out->name = string(node, "name", typeName);
        std::string where = "faixa \"" + (out->name.empty() ? typeName : out->name) + "\"";
        // Only data bands accept dataset, header and footer, and only header bands accept
        // repeatOnNewPage.
        if (kind == ObjectKind::Data)
            onlyKeys(node, where,
                     {"type", "name", "height", "visible", "visibleIf", "objects", "child", "dataset",
                      "header", "footer"});
        else if (kind == ObjectKind::Header)
            onlyKeys(
                node, where,
                {"type", "name", "height", "visible", "visibleIf", "objects", "child", "repeatOnNewPage"});
        else
            onlyKeys(node, where, {"type", "name", "height", "visible", "visibleIf", "objects", "child"});
        out->height = length(node, "height", where, 0, true);
        out->visible = boolean(node, "visible", where, true);
        out->visibleIf = string(node, "visibleIf", where);
        rememberName(out->name, where);
        // Each object's errors cite this band as their location.
        if (const json *objects = find(node, "objects")) {
            if (!objects->is_array())
                fail(where, "\"objects\" deve ser uma lista");
            for (const json &item : *objects)
                out->objects.push_back(object(item, where));
        }
        if (kind == ObjectKind::Data) {
            out->dataset = string(node, "dataset", where);
            if (const json *header = find(node, "header"))
                out->header = band(*header, ObjectKind::Header, "header", depth + 1);
            if (const json *footer = find(node, "footer"))
                out->footer = band(*footer, ObjectKind::Footer, "footer", depth + 1);
        }
        // A header repeats on each new page unless the template says false.
        if (kind == ObjectKind::Header)
            out->repeatHeader = boolean(node, "repeatOnNewPage", where, true);
        if (const json *child = find(node, "child"))
            out->child = band(*child, ObjectKind::Child, "child", depth + 1);
        return out;
    }

    std::unique_ptr<ReportTemplate> read(std::string_view text)
    {
        json root;
        try {
            root = json::parse(text.begin(), text.end());
        } catch (const json::parse_error &e) {
            // A file saved in the editor's ANSI code page is the usual culprit: say so.
            if (std::string_view(e.what()).find("UTF-8") != std::string_view::npos)
                fail("", "o texto não está em UTF-8 (byte " + std::to_string(e.byte) + ")");
            fail("", "o texto não é JSON válido (byte " + std::to_string(e.byte) + ")");
        } catch (const json::out_of_range &) {
            // A number such as 1e400 that no double holds.
            fail("", "o texto tem um número fora do intervalo permitido");
        } catch (const json::exception &) {
            fail("", "o texto não é JSON válido");
        }
        // Short-circuiting checks is_object first, so string() only ever sees an object; a missing
        // tag reads as empty and fails the comparison.
        if (!root.is_object() || string(root, "format", "") != TemplateFormatTag)
            fail("", std::string("não é um modelo no formato \"") + TemplateFormatTag + "\"");
        onlyKeys(root, "", {"format", "version", "name", "page", "font", "variables", "bands"});
        // The version is required and compared as a double, so 1.0 matches and 1.5 does not.
        if (number(root, "version", "", 0, 0, 1e9, true) != TemplateFormatVersion)
            fail("",
                 "versão do formato não suportada (esperada " + std::to_string(TemplateFormatVersion) + ")");

        auto out = std::make_unique<ReportTemplate>();
        out->name = string(root, "name", "");
        // Without "page", PageSetup keeps its own values and the fit checks below are skipped.
        if (const json *page = find(root, "page")) {
            onlyKeys(*page, "página", {"width", "height", "continuous", "margins"});
            PageSetup &p = out->page;
            p.continuous = boolean(*page, "continuous", "página", false);
            p.width = length(*page, "width", "página", 210);
            // A continuous page gets height 0; a "height" key is allowed there but never read.
            p.height = p.continuous ? 0 : length(*page, "height", "página", 297);
            // The 10 mm defaults apply only when "margins" is present; otherwise the struct's own
            // margins stay.
            if (const json *m = find(*page, "margins")) {
                onlyKeys(*m, "margens", {"left", "top", "right", "bottom"});
                p.marginLeft = length(*m, "left", "margens", 10);
                p.marginTop = length(*m, "top", "margens", 10);
                p.marginRight = length(*m, "right", "margens", 10);
                p.marginBottom = length(*m, "bottom", "margens", 10);
            }
            // Example: with margins of 10 mm each, a 20 mm width gives 2000 <= 1000 + 1000 and
            // fails, since no printable width would remain.
            if (p.width <= p.marginLeft + p.marginRight)
                fail("página", "a largura não cabe nas margens");
            if (!p.continuous && p.height <= p.marginTop + p.marginBottom)
                fail("página", "a altura não cabe nas margens");
        }
        // Must come before the bands: object() starts every text object's font from font_.
        if (const json *f = find(root, "font"))
            font_ = font(*f, "fonte padrão", font_);
        out->font = font_;
        if (const json *variables = find(root, "variables")) {
            if (!variables->is_object())
                fail("variáveis", "esperado um objeto JSON");
            // Each value must be a text holding an expression. Variable names join the shared name
            // set before any band is read, so a band or object reusing one fails at that band or
            // object.
            for (auto it = variables->begin(); it != variables->end(); ++it) {
                if (!it->is_string())
                    fail("variável \"" + it.key() + "\"", "o valor deve ser um texto com a expressão");
                rememberName(it.key(), "variável \"" + it.key() + "\"");
                out->variables.emplace_back(it.key(), it->get<std::string>());
            }
        }
        const json *bands = find(root, "bands");
        if (!bands || !bands->is_array())
            fail("", "falta a lista \"bands\"");
        for (const json &node : *bands) {
            // A non-object entry gets an empty type and fails below as an unknown band type.
            std::string type = node.is_object() ? string(node, "type", "faixa", {}, true) : std::string();
            // Title, page header, summary and page footer may appear once each; a second one of
            // the same type fails.
            auto single = [&](std::unique_ptr<ReportObject> &slot, ObjectKind kind) {
                if (slot)
                    fail("", "mais de uma faixa do tipo \"" + type + "\"");
                slot = band(node, kind, type);
            };
            if (type == "title")
                single(out->title, ObjectKind::Title);
            else if (type == "pageHeader")
                single(out->pageHeader, ObjectKind::PageHeader);
            else if (type == "summary")
                single(out->summary, ObjectKind::Summary);
            else if (type == "pageFooter")
                single(out->pageFooter, ObjectKind::PageFooter);
            else if (type == "data")
                out->body.push_back(band(node, ObjectKind::Data, type));
            else
                fail("", "tipo de faixa desconhecido \"" + type + "\"");
        }
        out->indexNames();
        return out;
    }

private:
    std::string source_;
    // Lowercased names of variables, bands and objects seen so far in this read.
    std::set<std::string> names_;
    // Begins as a default FontSpec, is replaced by the template's root "font" when given, and is
    // then the base for every text object.
    FontSpec font_;
};

} // namespace

// ReportError and bad_alloc pass through unchanged, so running out of memory is never reported as
// a bad template.
std::unique_ptr<ReportTemplate> readTemplate(std::string_view json, const std::string &source)
{
    try {
        return Reader(source).read(json);
    } catch (const ReportError &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &) {
        // Whatever the JSON library finds wrong is still a bad template, named as such.
        throw ReportError("Modelo de relatório \"" + source + "\": o texto não é um modelo válido");
    }
}

} // namespace platform::report
