#pragma once

// The base of the fiscal pack's components (the document component, the DANFE components and
// the validator). It carries only the pack's "about" marker, which is never saved.
namespace fiscal {

enum class TFisAboutInfo { FisAbout };

class TFisComponent
{
public:
    TFisComponent() = default;
    virtual ~TFisComponent() = default;
    TFisComponent(const TFisComponent &) = delete;
    TFisComponent &operator=(const TFisComponent &) = delete;

    TFisAboutInfo AboutFis() const { return fsAbout; }
    void setAboutFis(TFisAboutInfo value) { fsAbout = value; }

private:
    TFisAboutInfo fsAbout = TFisAboutInfo::FisAbout;
};

} // namespace fiscal
