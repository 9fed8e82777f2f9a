// Fuzzing target: the parameter-text parsers. The first byte picks a
// parameter; the rest is the value as a user types it, given both to the
// shader library's renderer ("--set Name=value", attached shaders included)
// and to the map's parameter block ("--map Name=value").
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "max/param_block2.h"
#include "max/param_block_desc2.h"
#include "maxhost/param_text.h"
#include "parameters_block.h"
#include "pv/mr_declaration.h"
#include "pv/mr_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The shader library stays mapped for the whole run: the fuzzer keeps
    // pointers to the coverage counters of every module it has seen, so a
    // library unloaded when a renderer goes away would pull them from under it.
    static void* const keep = dlopen(PV_TEST_SHADERS, RTLD_NOW | RTLD_NODELETE);
    (void)keep;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const pv::mr::ShaderDecl* decl = pv::mr::find_declaration("Patinova2");
    if (decl != nullptr && !decl->params.empty()) {
        const std::string& name = decl->params[data[0] % decl->params.size()].name;
        std::string error;
        // A fresh renderer per input: attached shaders stay with their renderer.
        std::unique_ptr<pv::mr::Renderer> r = pv::mr::Renderer::create(PV_TEST_SHADERS, &error);
        const miTag w = r ? r->create_shader("Patinova2", &error) : 0;
        if (w != 0 && !name.empty()) r->set_value(w, name, text, &error);
    }

    patinova_test::TestBlock fresh;
    const auto& defs = fresh.block->GetDesc()->paramdefs;
    if (!defs.empty()) {
        std::string error;
        maxhost::SetParamFromText(fresh.block, defs[data[0] % defs.size()].int_name, text, 0,
                                  &error);
    }
    return 0;
}
