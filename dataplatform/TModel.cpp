/*
 * Maps models to and from JSON through one description per class. DescribeFields calls a
 * ModelFields method for each field, and the ModelFields object either writes the field into its
 * output object (ToJson) or reads it from a source object (FromJson). On reading, a field whose
 * key is absent keeps its current value, and a value of the wrong kind raises EModelMapping. Keys
 * match field names without their leading F and without regard to ASCII case.
 */
#include "dataplatform/TModel.h"

#include <cmath>
#include <limits>

namespace dataplatform
{

namespace
{

bool sameKey(std::string_view key, std::string_view fieldName)
{
    // "F" + key, without regard to (ASCII) case.
    if (fieldName.empty() || (fieldName.front() != 'F' && fieldName.front() != 'f'))
        return false;
    // Only what follows the prefix is compared: key "enterprise" or "ENTERPRISE" matches field
    // "FEnterprise", while key "FEnterprise" does not, being one character longer.
    fieldName.remove_prefix(1);
    if (key.size() != fieldName.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char a = key[i], b = fieldName[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

ModelFields::ModelFields(bool writing, const Json *source)
    : writing_(writing), out_(Json::object()), source_(source)
{
}

void ModelFields::put(std::string_view fieldName, Json value)
{
    out_[modelKey(fieldName)] = std::move(value);
}

const Json *ModelFields::find(std::string_view fieldName) const
{
    if (!source_ || !source_->is_object())
        return nullptr;
    // Returns the first matching key in the object's iteration order, so when "name" and "Name"
    // are both in one object only the first is read.
    for (auto it = source_->begin(); it != source_->end(); ++it)
        if (sameKey(it.key(), fieldName))
            return &it.value();
    return nullptr;
}

void ModelFields::mismatch(std::string_view fieldName, const Json &value)
{
    // The message carries an excerpt of the rejected value, which is why TJobs::FromReply rewrites
    // it.
    throw EModelMapping("Valor inválido para o campo " + std::string(fieldName) + ": " + jsonExcerpt(value));
}

bool ModelFields::fitsInteger(const Json &value, std::int64_t min, std::uint64_t max)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= max;
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        // A negative value only has to reach min, and a non-negative one is compared as unsigned.
        // E.g. with min 0 and max 255, -1 and 256 fail and 255 passes; a float such as 3.0 is
        // never taken.
        return v >= min && (v < 0 || static_cast<std::uint64_t>(v) <= max);
    }
    return false;
}

void ModelFields::checkObject(std::string_view fieldName, const Json &value)
{
    if (!value.is_object())
        mismatch(fieldName, value);
}

Json ModelFields::modelJson(const TModel &model)
{
    return model.ToJson();
}

void ModelFields::readModel(TModel &model, const Json &json)
{
    model.FromJson(json);
}

void ModelFields::text(std::string_view fieldName, std::string &value)
{
    if (writing_) {
        put(fieldName, value);
        return;
    }
    const Json *j = find(fieldName);
    if (!j)
        return;
    // Scalars other than strings are kept as their JSON text, e.g. 12 becomes "12" and true
    // becomes "true"; null empties the string, and arrays or objects raise.
    if (j->is_string())
        value = j->get<std::string>();
    else if (j->is_null())
        value.clear();
    else if (j->is_primitive())
        value = j->dump();
    else
        mismatch(fieldName, *j);
}

void ModelFields::integer(std::string_view fieldName, std::int64_t &value)
{
    if (writing_) {
        put(fieldName, value);
        return;
    }
    const Json *j = find(fieldName);
    if (!j || j->is_null())
        return;
    // An integer beyond the signed 64-bit range is of the wrong type, not a value to wrap.
    if (j->is_number_unsigned() &&
        j->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        mismatch(fieldName, *j);
    // A float is taken only when whole and below 9e18 in magnitude, so 3.0 gives 3, while 3.5 or a
    // numeric string raises.
    if (j->is_number_integer())
        value = j->get<std::int64_t>();
    else if (j->is_number_float() && std::trunc(j->get<double>()) == j->get<double>() &&
             std::fabs(j->get<double>()) < 9e18)
        value = static_cast<std::int64_t>(j->get<double>());
    else
        mismatch(fieldName, *j);
}

void ModelFields::integer(std::string_view fieldName, std::int32_t &value)
{
    std::int64_t v = value;
    integer(fieldName, v);
    // The 64-bit read has already applied the missing and null rules, since v starts from the
    // current value; a number such as 3000000000 passes that read but raises here.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        mismatch(fieldName, Json(v));
    value = static_cast<std::int32_t>(v);
}

void ModelFields::real(std::string_view fieldName, double &value)
{
    if (writing_) {
        put(fieldName, value);
        return;
    }
    const Json *j = find(fieldName);
    if (!j || j->is_null())
        return;
    if (!j->is_number())
        mismatch(fieldName, *j);
    value = j->get<double>();
}

void ModelFields::money(std::string_view fieldName, platform::Currency &value)
{
    // Goes through real as a double; on reading, a number that Currency cannot take raises as a
    // mismatch on that double.
    double d = value.toDouble();
    real(fieldName, d);
    if (!writing_) {
        try {
            value = platform::Currency::fromDouble(d);
        } catch (const platform::EConvertError &) {
            mismatch(fieldName, Json(d));
        }
    }
}

void ModelFields::boolean(std::string_view fieldName, bool &value)
{
    if (writing_) {
        put(fieldName, value);
        return;
    }
    const Json *j = find(fieldName);
    if (!j || j->is_null())
        return;
    // Only JSON booleans are taken: the string "true" or the number 1 raises.
    if (!j->is_boolean())
        mismatch(fieldName, *j);
    value = j->get<bool>();
}

void ModelFields::dateTime(std::string_view fieldName, platform::TDateTime &value)
{
    if (writing_) {
        put(fieldName, isoDateTime(value));
        return;
    }
    const Json *j = find(fieldName);
    if (!j)
        return;
    // Unlike the other readers, null resets the value to 0 rather than keeping it.
    if (j->is_null()) {
        value = 0;
        return;
    }
    if (!j->is_string())
        mismatch(fieldName, *j);
    try {
        value = parseIsoDateTime(j->get<std::string>());
    } catch (const platform::EConvertError &) {
        mismatch(fieldName, *j);
    }
}

void ModelFields::enumerationOrdinal(std::string_view fieldName, std::size_t &ordinal,
                                     std::span<const std::string_view> identifiers)
{
    if (writing_) {
        if (ordinal >= identifiers.size())
            throw EModelMapping("Valor fora da enumeração no campo " + std::string(fieldName));
        put(fieldName, std::string(identifiers[ordinal]));
        return;
    }
    const Json *j = find(fieldName);
    if (!j || j->is_null())
        return;
    if (j->is_string()) {
        const auto &s = j->get_ref<const std::string &>();
        // Reading needs an exact, case-sensitive match, e.g. with identifiers {"a","b"} the string
        // "b" gives ordinal 1 and "B" raises.
        for (std::size_t i = 0; i < identifiers.size(); ++i)
            if (identifiers[i] == s) {
                ordinal = i;
                return;
            }
    }
    mismatch(fieldName, *j);
}

void ModelFields::models(std::string_view fieldName, std::vector<std::shared_ptr<TModel>> &values)
{
    // Only writes: on reading, the vector is left as it is. A null pointer is written as a JSON
    // null.
    if (!writing_)
        return;
    Json a = Json::array();
    for (const auto &m : values)
        a.push_back(m ? m->ToJson() : Json(nullptr));
    put(fieldName, std::move(a));
}

std::string TModel::ToJsonString() const
{
    return jsonText(ToJson());
}

Json TModel::ToJson() const
{
    ModelFields f(true, nullptr);
    // Describing does not change the model when writing.
    const_cast<TModel *>(this)->DescribeFields(f);
    return std::move(f.out_);
}

void TModel::FromJson(const Json &json)
{
    // The whole source must be an object; a nested model read through readModel is checked the
    // same way.
    if (!json.is_object())
        throw EModelMapping("Esperado um objeto JSON, não " + jsonKind(json));
    ModelFields f(false, &json);
    DescribeFields(f);
}

// The base describes no fields; the derived classes here call it after their own fields.
void TModel::DescribeFields(ModelFields &) {}

} // namespace dataplatform
