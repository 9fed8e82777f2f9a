// A sub-map answering constants: a colour for EvalColor and a value for
// EvalMono, valid forever. Shared by the plug-in tests that attach maps.
#pragma once

#include "max/texmap.h"

class ConstMap : public Texmap {
  public:
    explicit ConstMap(AColor c = AColor(0.5f, 0.5f, 0.5f, 1), float mono = 0.5f)
        : c_(c), mono_(mono) {}
    AColor EvalColor(ShadeContext&) override { return c_; }
    float EvalMono(ShadeContext&) override { return mono_; }
    Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
    void Update(TimeValue, Interval&) override {}
    void Reset() override {}
    Interval Validity(TimeValue) override { return FOREVER; }
    RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage,
                               BOOL) override {
        return REF_DONTCARE;
    }

  private:
    AColor c_;
    float mono_;
};
