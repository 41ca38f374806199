// The product name carried in the shared library's own data, where version
// tools and `strings` find it.
extern "C" {
__attribute__((visibility("default"))) extern const char kova_engine_product_name[];
__attribute__((used)) const char kova_engine_product_name[] = "Kova Engine - Sundertalk Game";
}
