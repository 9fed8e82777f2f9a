// Parameter evaluation: the value of a parameter at the current sample.
//
// A parameter with a shader attached (the renderer marks the 4-byte word where
// the parameter starts in state->shader->attached) is evaluated through
// mi_phen_eval; otherwise the stored value is used as it is.
//
// Thread safety: as the state; each render thread passes its own.
#pragma once

#include <cstddef>

#include "mi_binding/mi_binding.h"

namespace mib {

inline bool is_attached(const miState* state, const void* param) {
    const miFunction* fn = state->shader;
    if (fn == nullptr || fn->attached == nullptr || fn->params == nullptr) return false;
    const char* base = static_cast<const char*>(fn->params);
    const char* p = static_cast<const char*>(param);
    if (p < base || p >= base + fn->params_size) return false;
    return fn->attached[static_cast<std::size_t>(p - base) / 4] != miNULLTAG;
}

template <class T>
inline const T* mi_eval(miState* state, const T* param) {
    if (!is_attached(state, param)) return param;
    void* v = mi_phen_eval(state, const_cast<T*>(param));
    return v != nullptr ? static_cast<const T*>(v) : param;
}

// Reads many parameters of the state's shader with the same result as
// mi_eval: the shader's attachment table is looked up once, so a parameter
// without an attached shader costs a range check and one table load.
class ParamReader {
  public:
    explicit ParamReader(miState* state) : state_(state) {
        const miFunction* fn = state->shader;
        if (fn != nullptr && fn->attached != nullptr && fn->params != nullptr) {
            base_ = static_cast<const char*>(fn->params);
            size_ = fn->params_size;
            attached_ = fn->attached;
        }
    }

    template <class T>
    T operator()(const T* param) const {
        if (attached_ != nullptr) {
            const char* p = reinterpret_cast<const char*>(param);
            if (p >= base_ && p < base_ + size_ &&
                attached_[static_cast<std::size_t>(p - base_) / 4] != miNULLTAG) {
                void* v = mi_phen_eval(state_, const_cast<T*>(param));
                return v != nullptr ? *static_cast<const T*>(v) : *param;
            }
        }
        return *param;
    }

  private:
    miState* state_;
    const char* base_ = nullptr;
    std::size_t size_ = 0;
    const miTag* attached_ = nullptr;
};

inline miScalar mi_eval_scalar(miState* s, const miScalar* p) {
    return *mi_eval(s, p);
}
inline miInteger mi_eval_integer(miState* s, const miInteger* p) {
    return *mi_eval(s, p);
}
inline miColor mi_eval_color(miState* s, const miColor* p) {
    return *mi_eval(s, p);
}
inline miTag mi_eval_tag(miState* s, const miTag* p) {
    return *mi_eval(s, p);
}

}  // namespace mib
