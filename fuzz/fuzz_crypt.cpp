// An Encrypt dictionary and data: the first line is the dictionary's text, the second the
// trailer's ID array, the third the password; the rest is the data of a string and of a stream
// of an object whose number and generation are the first four of its bytes.
#include <string>
#include <vector>

#include "base/stream.h"
#include "file/crypt.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        std::string dictText, idText, password, rest, more;
        fuzzsupport::splitFirstLine(data, size, 4096, &dictText, &rest);
        fuzzsupport::splitFirstLine(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), 1024, &idText, &more);
        fuzzsupport::splitFirstLine(reinterpret_cast<const uint8_t*>(more.data()), more.size(), 64, &password, &rest);
        Gf_ObjectR dict = fuzzsupport::parseObjectText(dictText);
        Gf_ObjectR id = fuzzsupport::parseObjectText(idText);

        Pdf_Crypt reader;
        if (reader.createDecryptor(dict, id)) return;
        bool owner = false;
        if (reader.setPassword(password.c_str(), &owner)) return;

        int num = rest.size() >= 2 ? static_cast<uint8_t>(rest[0]) | static_cast<uint8_t>(rest[1]) << 8 : 1;
        int gen = rest.size() >= 4 ? static_cast<uint8_t>(rest[2]) | static_cast<uint8_t>(rest[3]) << 8 : 0;
        std::string payload = rest.size() >= 4 ? rest.substr(4) : std::string();

        Gf_ObjectR holder = Gf_ObjectR::newArray(1);
        holder.pushItem(Gf_ObjectR::newString(payload.data(), static_cast<int>(payload.size())));
        reader.cryptObject(holder, num, gen);

        Gf_Filter* filter = nullptr;
        if (!reader.cryptStream(&filter, num, gen)) {
            Gf_FilterRef hold(filter);
            Gf_StreamRef<Gf_Stream> source(new Gf_BufferInputStream(payload.data(), static_cast<int>(payload.size())));
            Gf_StreamRef<Gf_Stream> plain(new Gf_FilterInputStream(filter, source.get()));
            Gf_Buffer* all = nullptr;
            if (plain->readAll(&all, 0) >= 0 && all) gf_DropBuffer(all);
        }

        // The handler a save encrypts with, given the key the password found.
        Pdf_Crypt writer(GF_CRYPT_ENCRYPT);
        if (writer.createDecryptor(dict, id)) return;
        writer.copyFileKey(reader);
        std::vector<unsigned char> sealed;
        writer.encryptString(payload.data(), static_cast<int>(payload.size()), num, gen, &sealed);
    });
}
