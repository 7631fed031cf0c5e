// Loading a function-based (type 1) shading whose calculator function is long: the load
// evaluates the function at every vertex of its grid, so the program's length multiplies the
// work. The longest program the calculator accepts must still load within a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/document.h"
#include "resources/resource.h"
#include "resources/shade.h"

namespace {

// A file whose object 3 is a DeviceGray type 1 shading over a calculator function (object 4)
// of `items` code items: "add 2 div", then "1 pop" pairs, then the closing return.
std::string shadingFile(int items) {
    std::string program = "{ add 2 div ";
    for (int i = 4; i + 2 <= items; i += 2) program += "1 pop ";
    program += "}";
    const std::string objs[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Function 4 0 R >>",
        "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length " + std::to_string(program.size()) +
            " >>\nstream\n" + program + "\nendstream",
    };
    std::string out = "%PDF-1.7\n";
    std::string table = "xref\n0 5\n0000000000 65535 f \n";
    for (int i = 0; i < 4; ++i) {
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", out.size());
        table += row;
        out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const size_t at = out.size();
    return out + table + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

// Argument: the function's code items (the calculator takes programs of fewer than 50 000).
void BM_LoadType1ShadeWithLongFunction(benchmark::State& state) {
    const std::string data = shadingFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Pdf_Document doc;
        if (doc.load(data.data(), static_cast<int>(data.size()), "")) std::abort();
        Pdf_File* file = doc.file.get();
        Pdf_ResourceR shade = file->resources->takeShade(file, Gf_ObjectR::newIndirect(3, 0), "");
        if (!shade) std::abort();
        benchmark::DoNotOptimize(shade.cast<Pdf_Shade>()->mesh.data());
    }
}
BENCHMARK(BM_LoadType1ShadeWithLongFunction)->Arg(1000)->Arg(49998)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
