// The fendrel module: MLT finds it in its module folder by the file's name
// (libmltfendrel.so) and calls mlt_register to learn its services.
#include <limits.h>
#include <stdio.h>

extern "C" {
#include <framework/mlt.h>
}

extern "C" mlt_filter filter_fendrel_init(mlt_profile profile, mlt_service_type type, const char* id, char* arg);

// The service's YAML, from the module's data folder (MLT_DATA/fendrel), as
// MLT's own modules read theirs.
namespace {

mlt_properties Metadata(mlt_service_type type, const char* id, void* data)
{
    (void) type;
    (void) id;
    char file[PATH_MAX];
    snprintf(file, sizeof(file), "%s/fendrel/%s", mlt_environment("MLT_DATA"), static_cast<const char*>(data));
    return mlt_properties_parse_yaml(file);
}

}  // namespace

// The one symbol the module exports.
extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY
{
    MLT_REGISTER(mlt_service_filter_type, "fendrel", filter_fendrel_init);
    MLT_REGISTER_METADATA(mlt_service_filter_type, "fendrel", Metadata, const_cast<char*>("filter_fendrel.yml"));
}
