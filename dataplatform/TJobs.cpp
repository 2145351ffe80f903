/*
 * Lists the fields of the fiscal-document service's configuration classes for ModelFields, so one
 * DescribeFields per class serves both ToJson and FromJson. Each list ends by calling
 * TModel::DescribeFields. The two password fields go through secret instead of text: a tree read
 * from a reply keeps them in memory but writes them out as "". FromReply reads a reply into the
 * tree and replaces mapping errors that would quote a value, and GetDFe and GetTEF pick a store's
 * entry out of the lists that were read.
 */
#include "dataplatform/TJobs.h"

#include "dataplatform/TJobRequest.h"
#include "platform/Text.h"

namespace dataplatform
{

namespace
{

// A secret is taken from a reply but never written: writing gives "" in its place.
void secret(ModelFields &f, std::string_view fieldName, std::string &value)
{
    // On writing, wire stays empty, so the key is written as ""; on reading, it receives the
    // reply's text for the key.
    std::string wire;
    f.text(fieldName, wire);
    // A missing key, a null or an empty string leaves the value already held, e.g. a password of
    // "abc" stays "abc" when the reply carries "".
    if (!wire.empty())
        value = std::move(wire);
}

template <class T> const T &storeEntry(const std::vector<T> &entries, std::string_view enterprise)
{
    // Scans in list order, so with two entries for the same store the earlier one wins.
    for (const T &e : entries)
        if (platform::sameTextAscii(e.FEnterprise, enterprise))
            return e;
    // One default-constructed entry per T that lives for the whole program, so the reference
    // returned for an unknown store never dangles.
    static const T empty;
    return empty;
}

} // namespace

void TPath::DescribeFields(ModelFields &f)
{
    f.text("FDFe", FDFe);
    f.text("FBalance", FBalance);
    TModel::DescribeFields(f);
}

void TWebService::DescribeFields(ModelFields &f)
{
    f.text("FUF", FUF);
    f.text("FEnvironment", FEnvironment);
    f.integer("FWaitReturn", FWaitReturn);
    f.integer("FAttempts", FAttempts);
    f.integer("FAttemptsInterval", FAttemptsInterval);
    // Read through the 32-bit overload of integer: a value beyond the int32 range raises instead
    // of being cut down.
    f.integer("FTimeOut", FTimeOut);
    f.text("FSSLType", FSSLType);
    TModel::DescribeFields(f);
}

void TCertificate::DescribeFields(ModelFields &f)
{
    f.text("FFileName", FFileName);
    secret(f, "FPassword", FPassword);
    f.text("FSerial", FSerial);
    f.text("FSSLlib", FSSLlib);
    f.text("FSSLCryptLib", FSSLCryptLib);
    f.text("FSSLHttpLib", FSSLHttpLib);
    f.text("FSSLXmlSignLib", FSSLXmlSignLib);
    TModel::DescribeFields(f);
}

void TDFe::DescribeFields(ModelFields &f)
{
    f.text("FEnterprise", FEnterprise);
    f.text("FIssueType", FIssueType);
    f.text("FIdToken", FIdToken);
    f.text("FToken", FToken);
    f.text("FDANFEType", FDANFEType);
    f.text("FDANFETemplate", FDANFETemplate);
    f.text("FDANFCETemplate", FDANFCETemplate);
    f.object("FWebService", FWebService);
    f.object("FCertificate", FCertificate);
    TModel::DescribeFields(f);
}

void TTEFIssuer::DescribeFields(ModelFields &f)
{
    f.text("FCode", FCode);
    f.text("FName", FName);
    f.text("FCorporateCode", FCorporateCode);
    TModel::DescribeFields(f);
}

void TTEF::DescribeFields(ModelFields &f)
{
    f.text("FEnterprise", FEnterprise);
    f.text("FGP", FGP);
    f.boolean("FGPAuto", FGPAuto);
    f.boolean("FMultiCards", FMultiCards);
    f.integer("FWaitSleep", FWaitSleep);
    f.integer("FSTS", FSTS);
    f.array("FIssuer", FIssuer);
    TModel::DescribeFields(f);
}

void TBinding::DescribeFields(ModelFields &f)
{
    f.text("FName", FName);
    f.integer("FPort", FPort);
    TModel::DescribeFields(f);
}

void TSMTP::DescribeFields(ModelFields &f)
{
    f.text("FFromName", FFromName);
    f.text("FHost", FHost);
    f.integer("FPort", FPort);
    f.text("FUser", FUser);
    secret(f, "FPassword", FPassword);
    f.boolean("FSecureSSL", FSecureSSL);
    f.boolean("FSecureTLS", FSecureTLS);
    f.boolean("FReadConfirmation", FReadConfirmation);
    f.text("FSubject", FSubject);
    f.text("FBody", FBody);
    TModel::DescribeFields(f);
}

void TSchedule::DescribeFields(ModelFields &f)
{
    f.text("FName", FName);
    f.text("FTime", FTime);
    f.text("FModule", FModule);
    f.text("FProc", FProc);
    TModel::DescribeFields(f);
}

void TTriggers::DescribeFields(ModelFields &f)
{
    f.integer("FInterval", FInterval);
    f.array("FSchedules", FSchedules);
    TModel::DescribeFields(f);
}

void TJobs::DescribeFields(ModelFields &f)
{
    f.object("FPath", FPath);
    f.array("FDFe", FDFe);
    f.array("FTEF", FTEF);
    f.array("FBindings", FBindings);
    f.object("FTriggers", FTriggers);
    f.object("FSMTP", FSMTP);
    TModel::DescribeFields(f);
}

TJobs TJobs::FromReply(std::string_view text)
{
    TJobs jobs;
    try {
        // readReplyInto raises EModelMapping for a text that is not an object, and ModelFields
        // raises it for a field of the wrong kind.
        readReplyInto(jobs, text);
    } catch (const EModelMapping &e) {
        // The mapper quotes the value it could not take, and that value may be a password.
        if (std::string_view(e.what()) == "The input value is not a valid Object")
            throw;
        // Any other mapping error, whose message would quote the rejected value, is replaced by
        // one that names no field and no value.
        throw EModelMapping("A configuração do serviço de documentos fiscais tem um valor de tipo inválido");
    }
    return jobs;
}

const TDFe &TJobs::GetDFe(std::string_view Enterprise) const
{
    return storeEntry(FDFe, Enterprise);
}

const TTEF &TJobs::GetTEF(std::string_view Enterprise) const
{
    return storeEntry(FTEF, Enterprise);
}

} // namespace dataplatform
