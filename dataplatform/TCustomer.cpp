/*
 * Lists the customer's fields to the model mapping under their member names, the identifier and
 * city code as integers and the rest as text, followed by the base class's fields.
 */
#include "dataplatform/TCustomer.h"

namespace dataplatform
{

void TCustomer::DescribeFields(ModelFields &f)
{
    f.integer("FID", FID);
    f.text("FCPFCNPJ", FCPFCNPJ);
    f.text("FIE", FIE);
    f.text("FName", FName);
    f.text("FPhone", FPhone);
    f.text("FEMail", FEMail);
    f.text("FStreet", FStreet);
    f.text("FNumber", FNumber);
    f.text("FComplement", FComplement);
    f.text("FNeighborhood", FNeighborhood);
    f.text("FZipCode", FZipCode);
    f.text("FCity", FCity);
    f.integer("FCityCode", FCityCode);
    f.text("FState", FState);
    TModel::DescribeFields(f);
}

} // namespace dataplatform
