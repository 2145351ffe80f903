#pragma once

#include "dataplatform/TModel.h"
#include "platform/Exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dataplatform
{

// The fiscal-document service answered a job with a failing HTTP status.
class EJobError : public platform::Exception
{
public:
    EJobError(long status, const std::string &message) : Exception(message), status_(status) {}
    long status() const { return status_; }

private:
    long status_;
};

// What a job asks for: a module of the fiscal-document service, one of its procedures and the
// parameter object as JSON text.
class TModule : public TModel
{
public:
    std::string FName;
    std::string FProc;
    // The parameter's own JSON text; it travels as one JSON string inside the job.
    std::string FParam;

protected:
    void DescribeFields(ModelFields &f) override;
};

// Base of every job parameter: the store's database name.
class TBasicParam : public TModel
{
public:
    std::string FEnterprise;

protected:
    void DescribeFields(ModelFields &f) override;
};

// One job of the fiscal-document service: {"module":{...},"host":...,"port":...} posted to
// "http://host:port/". The service is a plain HTTP peer on the shop's network.
class TJobRequest : public TModel
{
public:
    TJobRequest();

    std::unique_ptr<TModule> FModule;
    std::string FHost;
    std::int32_t FPort = 0;

    TModule &Module() { return *FModule; }

    // Milliseconds allowed to open the connection: when it runs out, nothing was sent.
    long ConnectTimeOut = 15000;
    // Milliseconds for the whole reply, once connected: a service that falls silent or trickles
    // its answer is given up then. By default as long as an emission may take, the tax
    // authority's own time-outs included; what the service did with a job given up is unknown.
    long ReadTimeOut = 180000;

    // Posts the job and returns the reply text. A connection failure raises platform::EHttpError,
    // a failing HTTP status EJobError.
    std::string Execute() const;

protected:
    void DescribeFields(ModelFields &f) override;
};

// Reads a job's reply text into a new object of its class; keys the class does not know are
// ignored, missing ones keep their empty values. A text that is not a JSON object raises
// "The input value is not a valid Object".
void readReplyInto(TModel &reply, std::string_view text);
template <class T> T readReply(std::string_view text)
{
    T reply;
    readReplyInto(reply, text);
    return reply;
}

} // namespace dataplatform
