#pragma once

#include "dataplatform/JsonText.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dataplatform
{

class TModel;

// A reply or body value that does not fit the model field it maps to.
class EModelMapping : public platform::Exception
{
public:
    using Exception::Exception;
};

// The one place where a model's fields meet JSON. A model lists its fields, in declaration
// order, by calling these with the field's own name ("FCNPJ"); the same list writes the model
// (each field becomes the key modelKey(name)) and reads it (each field takes the value of the
// key that matches its name without "F", without regard to case; missing keys leave it as is).
class ModelFields
{
public:
    void text(std::string_view fieldName, std::string &value);
    void integer(std::string_view fieldName, std::int32_t &value);
    void integer(std::string_view fieldName, std::int64_t &value);
    void real(std::string_view fieldName, double &value);
    void money(std::string_view fieldName, platform::Currency &value);
    void boolean(std::string_view fieldName, bool &value);
    // Written as ISO 8601 with milliseconds and "Z"; read as the UTC time the text denotes.
    void dateTime(std::string_view fieldName, platform::TDateTime &value);

    // An enumeration travels as the identifier of its value ("fpDinheiro"); `identifiers` are
    // indexed by the value's ordinal.
    template <class E>
    void enumeration(std::string_view fieldName, E &value, std::span<const std::string_view> identifiers)
    {
        static_assert(std::is_enum_v<E>);
        auto ordinal = static_cast<std::size_t>(value);
        enumerationOrdinal(fieldName, ordinal, identifiers);
        value = static_cast<E>(ordinal);
    }

    // A nested model; null when there is none.
    template <class M> void object(std::string_view fieldName, std::unique_ptr<M> &value)
    {
        static_assert(std::is_base_of_v<TModel, M>);
        if (writing_) {
            put(fieldName, value ? modelJson(*value) : Json(nullptr));
        } else if (const Json *j = find(fieldName)) {
            if (j->is_null()) {
                value.reset();
            } else {
                checkObject(fieldName, *j);
                if (!value)
                    value = std::make_unique<M>();
                readModel(*value, *j);
            }
        }
    }

    // An array of models held by value, or of texts and numbers.
    template <class T> void array(std::string_view fieldName, std::vector<T> &values)
    {
        if (writing_) {
            Json a = Json::array();
            for (auto &v : values) {
                if constexpr (std::is_base_of_v<TModel, T>)
                    a.push_back(modelJson(v));
                else
                    a.push_back(v);
            }
            put(fieldName, std::move(a));
        } else if (const Json *j = find(fieldName)) {
            if (j->is_null()) {
                values.clear();
                return;
            }
            if (!j->is_array())
                mismatch(fieldName, *j);
            std::vector<T> out;
            for (const Json &e : *j) {
                if constexpr (std::is_base_of_v<TModel, T>) {
                    checkObject(fieldName, e);
                    readModel(out.emplace_back(), e);
                } else {
                    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
                        // Only a JSON integer that fits: never a wrapped or truncated one.
                        if (!fitsInteger(e, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
                            mismatch(fieldName, e);
                    }
                    try {
                        out.push_back(e.get<T>());
                    } catch (const nlohmann::json::exception &) {
                        mismatch(fieldName, e);
                    }
                }
            }
            values = std::move(out);
        }
    }

    // A list of models of any kind (the request's "data"). Written only: a reply's records are
    // read through TResultSet, which knows no model classes.
    void models(std::string_view fieldName, std::vector<std::shared_ptr<TModel>> &values);

private:
    friend class TModel;
    ModelFields(bool writing, const Json *source);

    void put(std::string_view fieldName, Json value);
    const Json *find(std::string_view fieldName) const;
    void enumerationOrdinal(std::string_view fieldName, std::size_t &ordinal,
                            std::span<const std::string_view> identifiers);
    [[noreturn]] static void mismatch(std::string_view fieldName, const Json &value);
    static bool fitsInteger(const Json &value, std::int64_t min, std::uint64_t max);
    static void checkObject(std::string_view fieldName, const Json &value);
    static Json modelJson(const TModel &model);
    static void readModel(TModel &model, const Json &json);

    bool writing_;
    Json out_;
    const Json *source_;
};

// Base of every wire model: writes itself as JSON text by the mapper's rule and reads itself
// back from a JSON object.
class TModel
{
public:
    virtual ~TModel() = default;

    // The object's JSON text, compact and pure ASCII (see jsonText).
    std::string ToJsonString() const;
    Json ToJson() const;
    // Fills the fields from an object's keys; a value of the wrong kind raises EModelMapping.
    void FromJson(const Json &json);

protected:
    // Each model lists its own fields, then calls its base's DescribeFields, so that a derived
    // class's fields come first and inherited ones last.
    virtual void DescribeFields(ModelFields &fields);
};

} // namespace dataplatform
