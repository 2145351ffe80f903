#include "dataplatform/TCorvaleView.h"

#include "platform/Exception.h"
#include "platform/Http.h"
#include "platform/Text.h"

#include <charconv>

namespace dataplatform
{

namespace
{

bool blank(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

// Every ":" + name (ASCII case ignored) replaced by the value, left to right, without
// re-reading what was put in.
std::string replacePlaceholder(const std::string &route, const std::string &name, const std::string &value)
{
    const std::string placeholder = ":" + name;
    std::string out;
    std::size_t i = 0;
    while (i < route.size()) {
        if (route[i] == ':' && i + placeholder.size() <= route.size() &&
            platform::sameTextAscii(std::string_view(route).substr(i, placeholder.size()), placeholder)) {
            out += value;
            i += placeholder.size();
        } else {
            out += route[i++];
        }
    }
    return out;
}

// The value as text, the way the field's text conversion expects it.
void setFromJson(platform::TField &field, const Json &v)
{
    char buf[64];
    switch (v.type()) {
    case Json::value_t::string:
        field.SetAsString(v.get_ref<const std::string &>());
        break;
    case Json::value_t::null:
        field.SetAsString("");
        break;
    case Json::value_t::number_integer: {
        const auto r = std::to_chars(buf, buf + sizeof buf, v.get<std::int64_t>());
        field.SetAsString(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
        break;
    }
    case Json::value_t::number_unsigned: {
        const auto r = std::to_chars(buf, buf + sizeof buf, v.get<std::uint64_t>());
        field.SetAsString(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
        break;
    }
    case Json::value_t::number_float: {
        const auto r = std::to_chars(buf, buf + sizeof buf, v.get<double>());
        field.SetAsString(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
        break;
    }
    case Json::value_t::boolean:
        field.SetAsString(v.get<bool>() ? "true" : "false");
        break;
    default:
        // A table cell holds one value: a list or an object is no text of any field.
        throw platform::EConvertError("O valor de '" + field.FieldName() + "' é " + jsonKind(v) +
                                      ", não um valor simples");
    }
}

} // namespace

TCorvaleView::TCorvaleView()
{
    FParams.Add("route");
}

void TCorvaleView::Clear()
{
    for (TParam &p : FParams)
        if (p.Name() != "route")
            p.Clear();
}

std::string TCorvaleView::ResolvedRoute() const
{
    std::string route;
    for (const TParam &p : FParams)
        if (platform::sameTextAscii(p.Name(), "route")) {
            route = p.AsString();
            break;
        }
    for (const TParam &p : FParams) {
        if (p.IsNull() || p.Name().empty())
            continue;
        // The template itself is the caller's whole route; values are single segments.
        const bool isRoute = platform::sameTextAscii(p.Name(), "route");
        route = replacePlaceholder(route, p.Name(),
                                   isRoute ? p.AsString() : platform::percentEncode(p.AsString()));
    }
    if (!blank(FQueryParams))
        route += "?" + FQueryParams;
    return route;
}

void TCorvaleView::Fill(const TResultSet &records)
{
    std::vector<platform::TField *> fields;
    records.ForEachRecord([&](const Json &record) {
        const std::vector<std::string> &attributes = records.Attributes();
        if (attributes.empty())
            return; // the first record has no keys: nothing to fill
        if (fields.empty())
            for (const std::string &name : attributes)
                fields.push_back(&FieldByName(name));
        Append();
        try {
            if (!record.is_object())
                throw platform::Exception("Value '" + attributes.front() + "' not found");
            // Records of one reply normally carry the same keys in the same order: take them
            // by position and fall back to a search when they differ.
            auto it = record.begin();
            for (std::size_t i = 0; i < attributes.size(); ++i) {
                const Json *value = nullptr;
                if (it != record.end() && it.key() == attributes[i]) {
                    value = &it.value();
                    ++it;
                } else if (const auto found = record.find(attributes[i]); found != record.end()) {
                    value = &*found;
                    it = record.end();
                }
                if (!value)
                    throw platform::Exception("Value '" + attributes[i] + "' not found");
                setFromJson(*fields[i], *value);
            }
            Post();
        } catch (...) {
            Cancel();
            throw;
        }
    });
}

bool TCorvaleView::Reload()
{
    if (!FConnection)
        throw platform::Exception("A tabela não está ligada a uma conexão com o serviço de dados");
    if (!FConnection->Connected())
        FConnection->SetConnected(true);
    if (!Active())
        Open();
    const std::string route = ResolvedRoute();

    DisableControls();
    struct Finally {
        TCorvaleView &view;
        ~Finally()
        {
            try {
                view.First();
            } catch (...) {
                // an open table in browse state cannot refuse; nothing may leave a destructor
            }
            view.EnableControls();
        }
    } finally{*this};

    TDB *db = FConnection->DB();
    if (!db)
        return false;
    auto result = TResultSet::CreateLoaded(*db, FReloadTimeOut);
    result->ModelName = FModelResponse;
    // The whole product list comes this way: its records go from the reply text to the rows one
    // at a time, never all at once as a tree.
    if (!result->GetStreamed(route))
        return false;
    EmptyDataSet();
    Fill(*result);
    return true;
}

} // namespace dataplatform
