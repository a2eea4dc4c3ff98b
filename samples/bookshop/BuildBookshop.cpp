// bookshop_builder: writes the sample database into a snapshot file at build time.
#include "samples/bookshop/SampleBuilder.h"

int main(int argc, char** argv) {
    return sample::buildSampleSnapshot(argc, argv, "bookshop", sample::bookshopServer, sample::bookshopRows);
}
