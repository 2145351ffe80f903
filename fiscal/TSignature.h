#pragma once

#include <string>

namespace fiscal
{

// The XML signature data of a fiscal document as read back from its text. The DANFE's QR code
// needs the digest; nothing here signs or checks a signature.
class TSignature
{
public:
    std::string URI;             // the signature's Reference URI
    std::string DigestValue;     // Base64
    std::string SignatureValue;  // Base64
    std::string X509Certificate; // Base64

    void Clear();
};

} // namespace fiscal
