#pragma once

#include "dataplatform/JsonText.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Reading a reply's records without holding the whole reply as a tree. The shop's product list
// is a reply of tens of megabytes whose tree would take several times that: the envelope is
// read first with the record lists left out, and the records are then taken from the text one
// at a time.
namespace dataplatform
{

struct ReplyOutline {
    // The reply as parseJson reads it, except that every list directly under "data" is empty.
    Json document;
    // Which list holds the records of the model (see forEachReplyRecord); 0 when "data" has
    // none for it. Lists are numbered from 1 in the order they appear in the text.
    std::size_t recordList = 0;
};

// The outline of a reply text. `modelName` names the key of the record list inside "data"; empty
// takes its first key. A key repeated in the text counts as the tree would take it: the last
// value, in the place of the first. Raises what parseJson raises, for the same texts.
ReplyOutline parseReplyOutline(std::string_view text, const std::string &modelName);

// Hands each element of list `recordList` (as parseReplyOutline numbered the lists of the same
// text) to `record`, in order, each built as parseJson would build it. Text that is not JSON up to
// the list's end raises what parseJson raises for it; the walk reads nothing after the list.
// Whatever `record` raises stops the walk and reaches the caller.
void forEachReplyRecord(std::string_view text, std::size_t recordList,
                        const std::function<void(const Json &record)> &record);

} // namespace dataplatform
