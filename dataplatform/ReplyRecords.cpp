#include "dataplatform/ReplyRecords.h"

#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace dataplatform
{

namespace
{

using DomBuilder = nlohmann::detail::json_sax_dom_parser<Json>;
using String = Json::string_t;

// The parser hands its error over as the library's own type (parse_error, or out_of_range for a
// number beyond a double); raised through a reference to the base class, it would lose that type
// and slip past every caller that catches parse_error as parseJson raises it.
template <class Error> [[noreturn]] void raiseAsParseJson(const Error &e)
{
    if constexpr (std::is_same_v<Error, nlohmann::json::out_of_range>)
        throw numberBeyondDouble(e);
    else
        throw e;
}

// Where the parser stands: the open containers and the keys that matter, enough to tell a list
// directly under the root's "data" object (a record list) from everything else.
class ReplyPath
{
public:
    void open(bool object)
    {
        const bool startsData = object && atRoot() && rootKey_ == "data";
        containers_.push_back(object);
        if (startsData)
            newDataObject();
    }
    void close() { containers_.pop_back(); }
    void key(const String &k)
    {
        if (atRoot())
            rootKey_ = k;
        else if (inData())
            dataKey(k);
    }
    // The value about to start is a member of the "data" object.
    bool inData() const
    {
        return containers_.size() == 2 && containers_[0] && containers_[1] && rootKey_ == "data";
    }

protected:
    ~ReplyPath() = default;
    virtual void newDataObject() {}
    virtual void dataKey(const String &) {}
    bool atRoot() const { return containers_.size() == 1 && containers_[0]; }

private:
    std::vector<bool> containers_; // true: object
    String rootKey_;
};

// Builds the outline: the tree of everything but the elements of the record lists, which are
// parsed and dropped.
class OutlineReader : public ReplyPath
{
public:
    OutlineReader(Json &document, const std::string &modelName) : dom_(document), model_(modelName) {}

    bool null() { return skip_ || (value(), dom_.null()); }
    bool boolean(bool v) { return skip_ || (value(), dom_.boolean(v)); }
    bool number_integer(Json::number_integer_t v) { return skip_ || (value(), dom_.number_integer(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return skip_ || (value(), dom_.number_unsigned(v)); }
    bool number_float(Json::number_float_t v, const String &s)
    {
        return skip_ || (value(), dom_.number_float(v, s));
    }
    bool string(String &v) { return skip_ || (value(), dom_.string(v)); }
    bool binary(Json::binary_t &v) { return skip_ || (value(), dom_.binary(v)); }
    bool key(String &k)
    {
        if (skip_)
            return true;
        ReplyPath::key(k);
        return dom_.key(k);
    }
    bool start_object(std::size_t n)
    {
        if (skip_) {
            ++skip_;
            return true;
        }
        value();
        open(true);
        return dom_.start_object(n);
    }
    bool end_object()
    {
        if (skip_) {
            --skip_;
            return true;
        }
        close();
        return dom_.end_object();
    }
    bool start_array(std::size_t n)
    {
        if (skip_) {
            ++skip_;
            return true;
        }
        if (inData()) {
            lists_[key_] = ++count_;
            skip_ = 1;
        } else {
            value();
        }
        open(false);
        return dom_.start_array(n);
    }
    bool end_array()
    {
        if (skip_ > 1) {
            --skip_;
            return true;
        }
        skip_ = 0;
        close();
        return dom_.end_array();
    }
    template <class Error> bool parse_error(std::size_t, const std::string &, const Error &e)
    {
        raiseAsParseJson(e);
    }

    std::size_t recordList() const
    {
        const auto it = lists_.find(model_.empty() ? firstKey_ : model_);
        return it == lists_.end() ? 0 : it->second;
    }

private:
    // A member of "data" that is not a list replaces any list of the same key.
    void value()
    {
        if (inData())
            lists_.erase(key_);
    }
    void newDataObject() override
    {
        // A later "data" replaces an earlier one whole.
        lists_.clear();
        firstKey_.clear();
        hasFirst_ = false;
    }
    void dataKey(const String &k) override
    {
        key_ = k;
        if (!hasFirst_) {
            firstKey_ = k;
            hasFirst_ = true;
        }
    }

    DomBuilder dom_;
    const std::string &model_;
    int skip_ = 0; // inside a record list: its depth
    std::size_t count_ = 0;
    std::unordered_map<std::string, std::size_t> lists_; // key of "data" -> its list
    String key_;
    String firstKey_;
    bool hasFirst_ = false;
};

// Walks the text to the wanted list and builds its elements one at a time.
class RecordReader : public ReplyPath
{
public:
    RecordReader(std::size_t list, const std::function<void(const Json &)> &emit) : list_(list), emit_(emit)
    {
    }

    bool null()
    {
        return scalar([&] { return builder_->null(); });
    }
    bool boolean(bool v)
    {
        return scalar([&] { return builder_->boolean(v); });
    }
    bool number_integer(Json::number_integer_t v)
    {
        return scalar([&] { return builder_->number_integer(v); });
    }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        return scalar([&] { return builder_->number_unsigned(v); });
    }
    bool number_float(Json::number_float_t v, const String &s)
    {
        return scalar([&] { return builder_->number_float(v, s); });
    }
    bool string(String &v)
    {
        return scalar([&] { return builder_->string(v); });
    }
    bool binary(Json::binary_t &v)
    {
        return scalar([&] { return builder_->binary(v); });
    }
    bool key(String &k)
    {
        if (inList_)
            return builder_->key(k);
        ReplyPath::key(k);
        return true;
    }
    bool start_object(std::size_t n)
    {
        if (inList_) {
            begin();
            ++level_;
            return builder_->start_object(n);
        }
        open(true);
        return true;
    }
    bool end_object()
    {
        if (inList_)
            return end([&] { return builder_->end_object(); });
        close();
        return true;
    }
    bool start_array(std::size_t n)
    {
        if (inList_) {
            begin();
            ++level_;
            return builder_->start_array(n);
        }
        if (inData() && ++count_ == list_)
            inList_ = true;
        else
            open(false);
        return true;
    }
    bool end_array()
    {
        if (inList_ && level_ == 0)
            return false; // the list is whole: nothing after it is wanted
        if (inList_)
            return end([&] { return builder_->end_array(); });
        close();
        return true;
    }
    template <class Error> bool parse_error(std::size_t, const std::string &, const Error &e)
    {
        raiseAsParseJson(e);
    }

private:
    void begin()
    {
        if (level_ == 0) {
            record_ = Json();
            builder_.emplace(record_);
        }
    }
    template <class F> bool scalar(F put)
    {
        if (!inList_)
            return true;
        begin();
        const bool ok = put();
        if (level_ == 0)
            emit_(record_);
        return ok;
    }
    template <class F> bool end(F put)
    {
        const bool ok = put();
        if (--level_ == 0)
            emit_(record_);
        return ok;
    }

    std::size_t list_;
    const std::function<void(const Json &)> &emit_;
    std::size_t count_ = 0;
    bool inList_ = false;
    int level_ = 0; // open containers of the record being built
    Json record_;
    std::optional<DomBuilder> builder_;
};

} // namespace

ReplyOutline parseReplyOutline(std::string_view text, const std::string &modelName)
{
    std::string storage;
    const std::string_view checked = checkedJsonText(text, storage);
    ReplyOutline outline;
    OutlineReader reader(outline.document, modelName);
    Json::sax_parse(checked.begin(), checked.end(), &reader);
    outline.recordList = reader.recordList();
    return outline;
}

void forEachReplyRecord(std::string_view text, std::size_t recordList,
                        const std::function<void(const Json &record)> &record)
{
    if (recordList == 0)
        return;
    std::string storage;
    const std::string_view checked = checkedJsonText(text, storage);
    RecordReader reader(recordList, record);
    Json::sax_parse(checked.begin(), checked.end(), &reader);
}

} // namespace dataplatform
