/*
 * Describes each data-platform model to a ModelFields mapper field by field, giving each field's
 * name and kind. Each DescribeFields ends by calling its base class's version, so inherited fields
 * come after the class's own. Enumerations are mapped with identifier lists built once per
 * enumeration type. FDate travels as ISO text and is reparsed as a wall-clock time, with any zone
 * dropped, only when the mapper returns different text. serviceStatus pulls a positive 32-bit
 * status out of a JSON reply.
 */
#include "dataplatform/DFeModels.h"

#include "fiscal/CodeTable.h"
#include "platform/Text.h"

#include <cmath>
#include <limits>

#include <span>
#include <string_view>
#include <vector>

namespace dataplatform
{

namespace
{

// The identifiers of a fiscal enumeration in ordinal order, as the mapper wants them.
template <fiscal::FiscalEnum E> std::span<const std::string_view> identifiersOf()
{
    // The list is built on the first call for each enumeration type and kept in a function-local
    // static, whose initialisation C++ makes thread-safe, so the returned span stays valid for the
    // rest of the program.
    static const std::vector<std::string_view> identifiers = [] {
        std::vector<std::string_view> v;
        // Each ordinal from 0 to enumCount minus one is cast to E, so position i of the list holds
        // the identifier of the value with ordinal i.
        for (std::size_t i = 0; i < fiscal::enumCount<E>(); ++i)
            v.push_back(fiscal::enumIdentifier(static_cast<E>(i)));
        return v;
    }();
    return identifiers;
}

} // namespace

// Keeps the clock time as written instead of shifting it by the zone: a text ending in
// T10:00:00-03:00 loses its -03:00 and is read as 10:00.
platform::TDateTime wallClockDateTime(std::string_view text)
{
    // The zone, when there is one, follows the time: "Z", or a sign after the "T".
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z'))
        text.remove_suffix(1);
    // A space or a lower-case t also counts as the date-time separator; without any separator,
    // only a trailing Z is removed.
    const auto t = text.find_first_of("Tt ");
    if (t != std::string_view::npos) {
        // The search starts at the separator, so the hyphens inside the date are never taken for a
        // zone sign.
        const auto sign = text.find_first_of("+-", t);
        if (sign != std::string_view::npos)
            text = text.substr(0, sign);
    }
    return parseIsoDateTime(text);
}

void TDFeNatureOperation::DescribeFields(ModelFields &f)
{
    f.integer("FId", FId);
    f.text("FName", FName);
    TModel::DescribeFields(f);
}

void TDFeIssuer::DescribeFields(ModelFields &f)
{
    f.integer("FID", FID);
    f.text("FCorporateCode", FCorporateCode);
    f.text("FIE", FIE);
    f.text("FName", FName);
    f.text("FTrade", FTrade);
    f.text("FPhone", FPhone);
    f.integer("FZipCode", FZipCode);
    f.text("FStreet", FStreet);
    f.text("FNumber", FNumber);
    f.text("FComplement", FComplement);
    f.text("FNeighborhood", FNeighborhood);
    f.integer("FCodeCity", FCodeCity);
    f.text("FCity", FCity);
    f.text("FState", FState);
    f.integer("FCRT", FCRT);
    TModel::DescribeFields(f);
}

void TDFeCustomer::DescribeFields(ModelFields &f)
{
    f.text("FCorporateCode", FCorporateCode);
    f.text("FIE", FIE);
    f.text("FName", FName);
    f.text("FPhone", FPhone);
    f.integer("FZipCode", FZipCode);
    f.text("FStreet", FStreet);
    f.text("FNumber", FNumber);
    f.text("FComplement", FComplement);
    f.text("FNeighborhood", FNeighborhood);
    f.integer("FCodeCity", FCodeCity);
    f.text("FCity", FCity);
    f.text("FState", FState);
    TModel::DescribeFields(f);
}

void TDFeProduct::DescribeFields(ModelFields &f)
{
    f.integer("FId", FId);
    f.text("FEAN", FEAN);
    f.text("FName", FName);
    f.text("FNCM", FNCM);
    f.text("FCFOP", FCFOP);
    f.text("FUnity", FUnity);
    f.integer("FAmmount", FAmmount);
    f.real("FPrice", FPrice);
    f.text("FCEST", FCEST);
    f.text("FCST", FCST);
    f.real("FICMS", FICMS);
    f.integer("FOrigin", FOrigin);
    TModel::DescribeFields(f);
}

void TPaymentForm::DescribeFields(ModelFields &f)
{
    // Each enumeration field gets the identifier list of its own enumeration type, in ordinal
    // order.
    f.enumeration("FPayment", FPayment, identifiersOf<fiscal::TnfFormaPagamento>());
    f.real("FValue", FValue);
    f.enumeration("FInt", FInt, identifiersOf<fiscal::TtpIntegra>());
    f.text("FCNPJ", FCNPJ);
    f.enumeration("FBand", FBand, identifiersOf<fiscal::TnfBandeiraCartao>());
    f.text("FAut", FAut);
    TModel::DescribeFields(f);
}

void TDFeParam::DescribeFields(ModelFields &f)
{
    f.integer("FNumber", FNumber);
    f.integer("FLot", FLot);
    f.object("FNatureOperation", FNatureOperation);
    f.object("FIssuer", FIssuer);
    f.object("FCustomer", FCustomer);
    f.array("FProducts", FProducts);
    f.array("FPayment", FPayment);
    f.text("FObs", FObs);
    f.integer("FCashier", FCashier);
    f.integer("FCustomerID", FCustomerID);
    f.integer("FSalerID", FSalerID);
    f.integer("FIssuerID", FIssuerID);
    f.text("FCancelMotive", FCancelMotive);
    TBasicParam::DescribeFields(f);
}

void TDFeCancelParam::DescribeFields(ModelFields &f)
{
    f.text("FKey", FKey);
    f.text("FProtocol", FProtocol);
    f.text("FJustify", FJustify);
    TBasicParam::DescribeFields(f);
}

void TDFeMailParam::DescribeFields(ModelFields &f)
{
    f.text("FKey", FKey);
    f.text("FAddress", FAddress);
    f.integer("FMonth", FMonth);
    f.integer("FYear", FYear);
    TBasicParam::DescribeFields(f);
}

void TDFeListXMLParam::DescribeFields(ModelFields &f)
{
    f.text("FCorporateCode", FCorporateCode);
    f.integer("FMonth", FMonth);
    f.integer("FYear", FYear);
    TBasicParam::DescribeFields(f);
}

void TDFeBasicResponse::DescribeFields(ModelFields &f)
{
    f.integer("FStat", FStat);
    f.text("FMotive", FMotive);
    f.text("FKey", FKey);
    f.text("FProtocol", FProtocol);
    f.real("FTotal", FTotal);
    TModel::DescribeFields(f);
}

void TDFeFileXML::DescribeFields(ModelFields &f)
{
    f.integer("FNumber", FNumber);
    f.text("FKey", FKey);
    f.text("FNatOp", FNatOp);
    f.integer("FModel", FModel);
    f.integer("FSerie", FSerie);
    {
        // Written like any date-time; read as the wall clock it states (see FDate).
        const std::string written = isoDateTime(FDate);
        // The mapper gets a copy, so FDate is reparsed only when the mapper changed the text; an
        // unchanged value keeps its stored date-time.
        std::string date = written;
        f.text("FDate", date);
        if (date != written) {
            try {
                // Empty text clears the date to 0; any other text goes through wallClockDateTime,
                // so a zone suffix is dropped rather than applied.
                FDate = date.empty() ? 0 : wallClockDateTime(date);
            } catch (const platform::EConvertError &) {
                // A conversion failure becomes a mapping error that names FDate and quotes the
                // rejected text as JSON.
                throw EModelMapping("Valor inválido para o campo FDate: " + jsonText(Json(date)));
            }
        }
    }
    f.text("FIssuerCorporateCode", FIssuerCorporateCode);
    f.text("FIssuerName", FIssuerName);
    f.text("FIssuerTrade", FIssuerTrade);
    f.text("FIssuerState", FIssuerState);
    f.text("FCustomerCorporateCode", FCustomerCorporateCode);
    f.text("FCustomerName", FCustomerName);
    f.text("FCustomerState", FCustomerState);
    f.real("FTotalBC", FTotalBC);
    f.real("FTotalICMS", FTotalICMS);
    f.real("FTotalBCST", FTotalBCST);
    f.real("FTotalST", FTotalST);
    f.real("FTotalProduct", FTotalProduct);
    f.real("FTotalFreight", FTotalFreight);
    f.real("FTotalSec", FTotalSec);
    f.real("FTotalDisc", FTotalDisc);
    f.real("FTotalII", FTotalII);
    f.real("FTotalIPI", FTotalIPI);
    f.real("FTotalPIS", FTotalPIS);
    f.real("FTotalCOFINS", FTotalCOFINS);
    f.real("FTotalOther", FTotalOther);
    f.real("FTotalNF", FTotalNF);
    f.text("FStatus", FStatus);
    f.text("FProtocol", FProtocol);
    TModel::DescribeFields(f);
}

void TDFeListXMLResponse::DescribeFields(ModelFields &f)
{
    f.integer("FStat", FStat);
    f.text("FMotive", FMotive);
    f.array("FList", FList);
    TModel::DescribeFields(f);
}

void TDFeEventFileXML::DescribeFields(ModelFields &f)
{
    f.text("FKey", FKey);
    f.text("FDescription", FDescription);
    f.text("FProtocol", FProtocol);
    f.text("FJustify", FJustify);
    TModel::DescribeFields(f);
}

void TDFeEventListXMLResponse::DescribeFields(ModelFields &f)
{
    f.integer("FStat", FStat);
    f.text("FMotive", FMotive);
    f.array("FList", FList);
    TModel::DescribeFields(f);
}

// Returns the value under a key equal to "stat", ignoring ASCII case, when it is a whole number
// from 1 to INT32_MAX. A non-object reply, a missing key, a string, 0 or a fraction gives nullopt.
std::optional<std::int32_t> serviceStatus(const Json &reply)
{
    if (!reply.is_object())
        return std::nullopt;
    // The reply's keys match the fields without regard to case, as the mapper reads them.
    const Json *stat = nullptr;
    // The loop stops at the first match, so with two keys differing only in case, the one the
    // iterator reaches first decides.
    for (auto it = reply.begin(); it != reply.end(); ++it)
        if (platform::asciiLower(it.key()) == "stat") {
            stat = &it.value();
            break;
        }
    if (!stat)
        return std::nullopt;
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    if (stat->is_number_unsigned()) {
        // Read as unsigned first: 2^64 - 1 must not come back as -1.
        const auto u = stat->get<std::uint64_t>();
        // For example, 3000000000 is above INT32_MAX and gives nullopt before any signed
        // conversion.
        if (u > static_cast<std::uint64_t>(largest))
            return std::nullopt;
        value = static_cast<std::int64_t>(u);
    } else if (stat->is_number_integer()) {
        value = stat->get<std::int64_t>();
    } else if (stat->is_number_float()) {
        const double d = stat->get<double>();
        // The negated range test also rejects NaN, since every comparison with NaN is false; 100.0
        // passes as 100, while 100.5 and 0.5 fail.
        if (!(d >= 1 && d <= static_cast<double>(largest)) || std::trunc(d) != d)
            return std::nullopt;
        value = static_cast<std::int64_t>(d);
    } else {
        return std::nullopt;
    }
    // This is the final bound for the integer paths: -5 and 0 fail here, while 2147483647 passes.
    if (value < 1 || value > largest)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace dataplatform
