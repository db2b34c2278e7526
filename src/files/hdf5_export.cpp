/*
 * Builds an HDF5 file in memory, with one group per exported file holding its point columns as
 * datasets and its fields as attributes, and hands the finished file back as bytes. Large columns
 * are shuffled and deflated with zlib beforehand by compress_columns, whose result goes to add
 * together with the same exported_file, and add stores those chunks without filtering them again.
 * Columns, datatypes and chunks are matched by position alone, in the order columns_of gives. An
 * error met while the export is being constructed is kept, and every later add or image call fails
 * with it.
 */
#include "trcx/hdf5_export.hpp"

#include <algorithm>
#include <cstring>
#include <hdf5.h>
#include <set>
#include <zlib.h>

namespace trcx {

namespace {

// Columns of more points than this are chunked and compressed, each in one chunk (a file holds
// at most 16,025 points: 125 KiB of doubles); fewer are stored as they are, where a chunk's
// index would cost more than deflating saves.
constexpr std::size_t chunked_above = 4096;
// Used both for compress2 and for the deflate filter declared on the dataset, so the declaration
// agrees with how the chunk was made.
constexpr int deflate_level = 4;

// One point column: its name and its values, in the machine's byte order, which is the order the
// datasets are declared in (their chunks are written as they are).
struct column {
    const char* name;
    const void* data;
    std::size_t size; // bytes per value
};

// The order is a contract: add's types array and the chunks of compress_columns are indexed by it.
// The pointers borrow from f's vectors, so f must outlive the result unchanged.
std::vector<column> columns_of(const exported_file& f)
{
    return {{"frequency_hz", f.frequency_hz.data(), 8},
            {"amplitude", f.amplitude.data(), 8},
            {"spur", f.spur.data(), 1},
            {"kind", f.kind.data(), 1},
            {"segment", f.segment.data(), 4},
            {"bin", f.bin.data(), 4}};
}

// HDF5's shuffle filter, then its deflate filter, on a column that is one chunk: the bytes
// H5Dread takes back through the pipeline declared on the dataset.
std::vector<unsigned char> shuffled_and_deflated(const unsigned char* values, std::size_t count,
                                                 std::size_t size)
{
    // Byte b of every value is gathered into one run, which deflate packs better. With 2 values of
    // 4 bytes, byte 2 of value 1 moves from index 1*4+2 = 6 to 2*2+1 = 5. One-byte columns come
    // out unchanged.
    std::vector<unsigned char> shuffled(count * size);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t b = 0; b < size; ++b)
            shuffled[b * count + i] = values[i * size + b];
    // The worst-case size, so the output cannot run out of space. compress2 takes room as the
    // capacity and leaves the real length in it, to which out is then cut.
    uLongf room = compressBound(static_cast<uLong>(shuffled.size()));
    std::vector<unsigned char> out(room);
    if (compress2(out.data(), &room, shuffled.data(), static_cast<uLong>(shuffled.size()),
                  deflate_level) != Z_OK)
        throw std::bad_alloc();
    out.resize(room);
    return out;
}

// HDF5 reports failures through an error stack it prints unless told not to, per thread: quiet
// while a call of this module runs, as it was afterwards.
class quiet_errors {
  public:
    // The caller's handler and its data are saved before printing is turned off, so the destructor
    // can put back exactly that pair. Errors are still recorded on the stack, where hdf5_message
    // reads them.
    quiet_errors()
    {
        H5Eget_auto2(H5E_DEFAULT, &func_, &data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    ~quiet_errors() { H5Eset_auto2(H5E_DEFAULT, func_, data_); }
    quiet_errors(const quiet_errors&) = delete;
    quiet_errors& operator=(const quiet_errors&) = delete;

  private:
    H5E_auto2_t func_ = nullptr;
    void* data_ = nullptr;
};

// The innermost message of the error stack: what HDF5 says went wrong.
std::string hdf5_message()
{
    std::string message;
    H5Ewalk2(
        H5E_DEFAULT, H5E_WALK_UPWARD,
        [](unsigned n, const H5E_error2_t* e, void* out) -> herr_t {
            if (n == 0 && e->desc != nullptr) *static_cast<std::string*>(out) = e->desc;
            return 0;
        },
        &message);
    return message.empty() ? "HDF5 failed" : message;
}

// An identifier closed with its own function when it goes.
class handle {
  public:
    // Takes ownership of id; close must be the function for that kind of identifier. A negative
    // id, HDF5's sign of failure, is held but never closed.
    handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~handle()
    {
        if (id_ >= 0) close_(id_);
    }
    // The source gives up its id, so that the identifier is closed once only.
    handle(handle&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    hid_t get() const { return id_; }
    bool ok() const { return id_ >= 0; }

  private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

handle text_type()
{
    // A variable-length string is a char pointer in memory, so writes with this type pass an array
    // of pointers, not the characters.
    handle t(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(t.get(), H5T_VARIABLE);
    H5Tset_cset(t.get(), H5T_CSET_UTF8);
    return t;
}

// FALSE and TRUE over an 8-bit integer: the type h5py reads as NumPy's bool.
handle bool_type()
{
    handle t(H5Tenum_create(H5T_NATIVE_INT8), H5Tclose);
    // H5Tenum_insert reads the value through a pointer at the base type's width, so v has to be a
    // one-byte variable, not an int.
    for (signed char v : {0, 1})
        H5Tenum_insert(t.get(), v == 0 ? "FALSE" : "TRUE", &v);
    return t;
}

handle kind_type()
{
    handle t(H5Tenum_create(H5T_NATIVE_UINT8), H5Tclose);
    // The code is also the index of its name: 0 is stored as FFT and 1 as HF.
    for (unsigned char v : {0, 1})
        H5Tenum_insert(t.get(), exported_kind_names[v], &v);
    return t;
}

// Makes a new attribute on object, a file or group identifier. HDF5 refuses a name the object
// already has, so field names must be unique within one object.
bool write_attribute(hid_t object, const exported_field& field)
{
    const exported_value& v = field.value;
    std::vector<hsize_t> dims(v.shape.begin(), v.shape.end());
    // A list of texts takes its length from the list, not from shape, so even one text in a list
    // stays a one-element array. Otherwise an empty shape makes a scalar, and {2, 3} makes two
    // rows of three.
    if (v.type == exported_value::kind::texts) dims = {v.texts.size()};
    handle space(dims.empty()
                     ? H5Screate(H5S_SCALAR)
                     : H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr),
                 H5Sclose);
    if (!space.ok()) return false;
    // The file type is what is stored and the memory type is what data points at; HDF5 converts
    // between them where they differ.
    const auto put = [&](hid_t file_type, hid_t memory_type, const void* data) {
        handle a(H5Acreate2(object, field.name.c_str(), file_type, space.get(), H5P_DEFAULT,
                            H5P_DEFAULT),
                 H5Aclose);
        return a.ok() && H5Awrite(a.get(), memory_type, data) >= 0;
    };
    switch (v.type) {
    case exported_value::kind::text:
    case exported_value::kind::texts: {
        const handle t = text_type();
        // These pointers borrow from the field's strings and are used up by the write before this
        // block returns.
        std::vector<const char*> texts;
        for (const std::string& s : v.texts)
            texts.push_back(s.c_str());
        // An empty vector's data() may be null, so a pointer to this one stands in. A scalar text
        // reads exactly one pointer; a list of length zero reads none.
        const char* none = "";
        return put(t.get(), t.get(),
                   texts.empty() ? static_cast<const void*>(&none) : texts.data());
    }
    case exported_value::kind::reals:
        return put(H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, v.reals.data());
    case exported_value::kind::integers:
        return put(H5T_STD_I64LE, H5T_NATIVE_LLONG, v.integers.data());
    case exported_value::kind::bytes:
        return put(H5T_STD_U8LE, H5T_NATIVE_UINT8, v.bytes.data());
    }
    return false;
}

} // namespace

// Makes no HDF5 call and touches no export state. At 4096 points or fewer the result is empty,
// which tells add to store the columns plainly; at 4097 it holds one stream per column. The other
// columns must be as long as frequency_hz, whose length is used for all.
hdf5_chunks compress_columns(const exported_file& file)
{
    hdf5_chunks c;
    const std::size_t points = file.frequency_hz.size();
    if (points <= chunked_above) return c;
    for (const column& col : columns_of(file))
        c.datasets.push_back(
            shuffled_and_deflated(static_cast<const unsigned char*>(col.data), points, col.size));
    return c;
}

struct hdf5_export::state {
    hid_t file = -1;
    hid_t group_properties = -1; // no times: the same files give the same bytes
    // Set only during construction; once it is not empty, add and image do nothing but report it.
    std::string error;
    // Full places of files, not their folders; this is how add tells a file's group from a
    // folder's.
    std::set<std::string> places;
};

hdf5_export::hdf5_export(const std::vector<exported_field>& root) : s_(std::make_unique<state>())
{
    const quiet_errors quiet;
    handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    handle creation(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
    s_->group_properties = H5Pcreate(H5P_GROUP_CREATE);
    // The file is created last, once both property lists are set. The core driver keeps it in
    // memory, growing by 8 MiB at a time, and its final 0 means nothing is written to disk under
    // the name given.
    if (!access.ok() || !creation.ok() || s_->group_properties < 0 ||
        H5Pset_fapl_core(access.get(), 8 << 20, 0) < 0 ||
        H5Pset_obj_track_times(creation.get(), 0) < 0 ||
        H5Pset_obj_track_times(s_->group_properties, 0) < 0 ||
        (s_->file = H5Fcreate("export.h5", H5F_ACC_TRUNC, creation.get(), access.get())) < 0) {
        s_->error = "cannot make the HDF5 file: " + hdf5_message();
        return;
    }
    for (const exported_field& f : root)
        if (!write_attribute(s_->file, f)) {
            s_->error = "cannot make the HDF5 file: " + hdf5_message();
            return;
        }
}

hdf5_export::~hdf5_export()
{
    const quiet_errors quiet;
    if (s_->group_properties >= 0) H5Pclose(s_->group_properties);
    // With no backing store the contents vanish here, so image has to be called before
    // destruction.
    if (s_->file >= 0) H5Fclose(s_->file);
}

bool hdf5_export::add(const exported_file& file, const hdf5_chunks& chunks, std::string& error)
{
    const quiet_errors quiet;
    if (!s_->error.empty()) {
        error = s_->error;
        return false;
    }
    // Each folder of the place a group, made once; a place that is a file's already, or that
    // lies inside one, cannot be this file's.
    std::string folder;
    // For "a/b/X.RES" this tests "a", then "a/b".
    for (std::size_t at = file.place.find('/'); at != std::string::npos;
         at = file.place.find('/', at + 1)) {
        folder = file.place.substr(0, at);
        if (s_->places.count(folder) != 0) {
            error = "its group " + file.place + " would lie in the group of another file";
            return false;
        }
    }
    if (!s_->places.insert(file.place).second) {
        error = "its group " + file.place + " is another file's";
        return false;
    }
    const auto fail = [&](const std::string& what) {
        error = "cannot add its group to the HDF5 file: " + what + ": " + hdf5_message();
        return false;
    };
    // Outermost folder first, since both H5Lexists and H5Gcreate2 need the parents of a path to
    // exist. A place starting with a slash gives an empty first prefix, which is skipped.
    for (std::size_t at = file.place.find('/'); at != std::string::npos;
         at = file.place.find('/', at + 1)) {
        const std::string above = file.place.substr(0, at);
        if (above.empty() || H5Lexists(s_->file, above.c_str(), H5P_DEFAULT) > 0) continue;
        handle g(
            H5Gcreate2(s_->file, above.c_str(), H5P_DEFAULT, s_->group_properties, H5P_DEFAULT),
            H5Gclose);
        if (!g.ok()) return fail(above);
    }
    // The reverse of the first check: once "a/b/X.RES" is in, "a/b" exists as a group without
    // being in places.
    if (H5Lexists(s_->file, file.place.c_str(), H5P_DEFAULT) > 0) {
        error = "its group " + file.place + " is a folder of other files";
        return false;
    }
    handle group(
        H5Gcreate2(s_->file, file.place.c_str(), H5P_DEFAULT, s_->group_properties, H5P_DEFAULT),
        H5Gclose);
    if (!group.ok()) return fail(file.place);

    const hsize_t points = file.frequency_hz.size();
    handle space(H5Screate_simple(1, &points, nullptr), H5Sclose);
    const handle booleans = bool_type();
    const handle kinds = kind_type();
    // Entry c describes column c of columns_of. Native types keep the stored bytes equal to those
    // in memory, which the ready-made chunks depend on.
    const hid_t types[] = {H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE, booleans.get(),
                           kinds.get(),       H5T_NATIVE_INT32,  H5T_NATIVE_INT32};
    const std::vector<column> columns = columns_of(file);
    const bool chunked = !chunks.datasets.empty();
    // One chunk spans the whole column, so it starts at offset 0. HDF5 rejects a chunk of length
    // zero, but chunks exist only above chunked_above points.
    const hsize_t chunk = points;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        handle properties(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
        // Filters run in the order they are set, so shuffle must come before deflate, as in
        // shuffled_and_deflated; swapped, the chunks would not read back.
        if (!properties.ok() || H5Pset_obj_track_times(properties.get(), 0) < 0 ||
            (chunked && (H5Pset_chunk(properties.get(), 1, &chunk) < 0 ||
                         H5Pset_shuffle(properties.get()) < 0 ||
                         H5Pset_deflate(properties.get(), deflate_level) < 0)))
            return fail(columns[c].name);
        handle set(H5Dcreate2(group.get(), columns[c].name, types[c], space.get(), H5P_DEFAULT,
                              properties.get(), H5P_DEFAULT),
                   H5Dclose);
        if (!set.ok()) return fail(columns[c].name);
        if (!chunked) {
            // A column of no points still gets its dataset, of length zero, with nothing to write.
            if (points > 0 &&
                H5Dwrite(set.get(), types[c], H5S_ALL, H5S_ALL, H5P_DEFAULT, columns[c].data) < 0)
                return fail(columns[c].name);
            continue;
        }
        const hsize_t offset = 0;
        const std::vector<unsigned char>& bytes = chunks.datasets[c];
        // These bytes bypass the filter pipeline; the mask of 0 says that no filter was skipped,
        // so reading undoes both.
        if (H5Dwrite_chunk(set.get(), H5P_DEFAULT, 0, &offset, bytes.size(), bytes.data()) < 0)
            return fail(columns[c].name);
    }
    for (const exported_field& f : file.fields)
        if (!write_attribute(group.get(), f)) return fail(f.name);
    return true;
}

bool hdf5_export::image(std::string& bytes, std::string& error)
{
    const quiet_errors quiet;
    if (!s_->error.empty()) {
        error = s_->error;
        return false;
    }
    // Brings data and metadata still held in HDF5's caches into the image.
    if (H5Fflush(s_->file, H5F_SCOPE_GLOBAL) < 0) {
        error = "cannot make the HDF5 file: " + hdf5_message();
        return false;
    }
    // A null buffer asks only for the size; the second call copies, and must return the same size.
    // The file stays open afterwards.
    const ssize_t size = H5Fget_file_image(s_->file, nullptr, 0);
    if (size >= 0) bytes.resize(static_cast<std::size_t>(size));
    if (size < 0 || H5Fget_file_image(s_->file, bytes.data(), bytes.size()) != size) {
        error = "cannot make the HDF5 file: " + hdf5_message();
        return false;
    }
    return true;
}

} // namespace trcx
