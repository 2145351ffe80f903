/*
 * Empties the four signature fields read back from a document's text.
 */
#include "fiscal/TSignature.h"

namespace fiscal
{

void TSignature::Clear()
{
    URI.clear();
    DigestValue.clear();
    SignatureValue.clear();
    X509Certificate.clear();
}

} // namespace fiscal
