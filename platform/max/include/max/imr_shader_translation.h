// The host's mental ray connection, object side: the interface through which
// a map names the shader that stands for it and fills that shader's
// parameters, and the class-level information of the connection.
//
// Thread safety: main thread only (scene translation).
#pragma once

#include "max/fp_interface.h"
#include "max/interval.h"
#include "max/max_types.h"

class imrShader;
class imrShaderCreation;
class imrTranslation;

constexpr Interface_ID IMRSHADERTRANSLATION_INTERFACE_ID(0x1C396ABD, 0x5F964E0C);
constexpr Interface_ID IMRSHADERTRANSLATION_CLASSINFO_INTERFACE_ID(0x17A76FD6, 0x5AB32BCD);

class imrShaderTranslation : public BaseInterface {
  public:
    Interface_ID GetID() override { return IMRSHADERTRANSLATION_INTERFACE_ID; }
    // The shader that renders the object; created through shaderCreation.
    virtual imrShader* GetMRShader(imrShaderCreation& shaderCreation) = 0;
    virtual void ReleaseMRShader() {}
    // False: the host does not copy the object's blocks into the shader itself.
    virtual bool NeedsAutomaticParamBlock2Translation() = 0;
    // Fills shader's parameters for time t; narrows valid.
    virtual void TranslateParameters(imrTranslation& translationInterface, imrShader* shader,
                                     TimeValue t, Interval& valid) = 0;
};

// Class-level information for the mental ray connection (a static interface
// of the class descriptor).
class imrShaderTranslation_ClassInfo : public FPStaticInterface {
  public:
    virtual HINSTANCE HInstance() = 0;
    // Apply-type bit set: which shader kinds the class may stand for.
    virtual ULONG GetApplyTypes() = 0;
};
