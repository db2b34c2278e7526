#include "trcx/mat_export.hpp"

#include "trcx/file_name.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <matio.h>
#include <memory>

namespace trcx {

namespace {

struct variable_free {
    void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using variable = std::unique_ptr<matvar_t, variable_free>;

// A text as one row of characters, in UTF-8, which MATLAB, Octave and scipy read back as the
// same characters; matio takes the row's length in characters.
variable char_text(const std::string& text)
{
    std::size_t characters = 0;
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    std::size_t dims[2] = {characters == 0 ? 0u : 1u, characters};
    return variable(
        Mat_VarCreate(nullptr, MAT_C_CHAR, MAT_T_UTF8, 2, dims, const_cast<char*>(text.data()), 0));
}

// Rows of ASCII characters, each padded with spaces to the longest, column by column as MATLAB
// lays out a matrix.
variable char_matrix(const std::vector<const char*>& rows)
{
    std::size_t width = 0;
    for (const char* r : rows)
        width = std::max(width, std::strlen(r));
    std::size_t dims[2] = {rows.size(), width};
    std::string data(rows.size() * width, ' ');
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; rows[r][c] != '\0'; ++c)
            data[c * rows.size() + r] = rows[r][c];
    return variable(Mat_VarCreate(nullptr, MAT_C_CHAR, MAT_T_UTF8, 2, dims, data.data(), 0));
}

variable cell_of_texts(const std::vector<std::string>& texts)
{
    std::size_t dims[2] = {texts.size(), 1};
    std::vector<matvar_t*> cells;
    for (const std::string& t : texts)
        cells.push_back(char_text(t).release());
    return variable(Mat_VarCreate(nullptr, MAT_C_CELL, MAT_T_CELL, 2, dims,
                                  cells.empty() ? nullptr : cells.data(), 0));
}

// Numbers laid out in `shape` row by row, as MATLAB holds them: a single one 1 x 1, a list a
// column, a table its rows and columns.
template <typename T>
variable numbers(matio_classes type, matio_types data_type, const std::vector<T>& values,
                 const std::vector<std::size_t>& shape, int flags = 0)
{
    std::size_t dims[2] = {1, 1};
    if (shape.size() >= 1) dims[0] = shape[0];
    if (shape.size() >= 2) dims[1] = shape[1];
    std::vector<T> by_columns(values.size());
    for (std::size_t r = 0; r < dims[0]; ++r)
        for (std::size_t c = 0; c < dims[1]; ++c)
            by_columns[c * dims[0] + r] = values[r * dims[1] + c];
    return variable(Mat_VarCreate(nullptr, type, data_type, 2, dims,
                                  by_columns.empty() ? nullptr : by_columns.data(), flags));
}

// A column of the points, the data left where it is (the files outlive the variable).
template <typename T>
variable column(matio_classes type, matio_types data_type, const std::vector<T>& values,
                int flags = 0)
{
    std::size_t dims[2] = {values.size(), 1};
    return variable(Mat_VarCreate(nullptr, type, data_type, 2, dims, const_cast<T*>(values.data()),
                                  flags | MAT_F_DONT_COPY_DATA));
}

variable value_of(const exported_value& v)
{
    switch (v.type) {
    case exported_value::kind::text:
        return char_text(v.texts.empty() ? std::string() : v.texts[0]);
    case exported_value::kind::texts:
        return cell_of_texts(v.texts);
    case exported_value::kind::reals:
        return numbers(MAT_C_DOUBLE, MAT_T_DOUBLE, v.reals, v.shape);
    case exported_value::kind::integers: {
        std::vector<std::int64_t> values(v.integers.begin(), v.integers.end());
        return numbers(MAT_C_INT64, MAT_T_INT64, values, v.shape);
    }
    case exported_value::kind::bytes:
        return numbers(MAT_C_UINT8, MAT_T_UINT8, v.bytes, v.shape);
    }
    return nullptr;
}

variable empty_matrix()
{
    std::size_t dims[2] = {0, 0};
    return variable(Mat_VarCreate(nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, nullptr, 0));
}

// A struct array of `count` elements with `names` for fields, each field of each element given
// by value(element, field), an empty matrix where it gives none.
template <typename Value>
variable struct_array(const char* name, std::size_t count, const std::vector<std::string>& names,
                      Value value, std::string& error)
{
    std::vector<const char*> fields;
    for (const std::string& n : names)
        fields.push_back(n.c_str());
    fields.push_back(nullptr);
    std::size_t dims[2] = {1, count};
    variable s(Mat_VarCreateStruct2(name, 2, dims, fields.data()));
    if (!s) {
        error = "matio cannot make the struct " + std::string(name);
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t f = 0; f < names.size(); ++f) {
            variable v = value(i, f);
            if (!v) v = empty_matrix();
            if (!v) {
                error = "matio cannot make the field " + names[f];
                return nullptr;
            }
            Mat_VarSetStructFieldByName(s.get(), fields[f], i, v.release());
        }
    return s;
}

const char* const point_fields[] = {"frequency_hz", "amplitude", "spur", "kind", "segment", "bin"};

variable point_field(const exported_file& file, std::size_t n)
{
    switch (n) {
    case 0:
        return column(MAT_C_DOUBLE, MAT_T_DOUBLE, file.frequency_hz);
    case 1:
        return column(MAT_C_DOUBLE, MAT_T_DOUBLE, file.amplitude);
    case 2:
        return column(MAT_C_UINT8, MAT_T_UINT8, file.spur, MAT_F_LOGICAL);
    case 3: {
        // "HF" padded to "HF ", as every row of a char matrix is.
        std::vector<const char*> kinds;
        for (const std::uint8_t k : file.kind)
            kinds.push_back(exported_kind_names[k]);
        return char_matrix(kinds);
    }
    case 4:
        return column(MAT_C_INT32, MAT_T_INT32, file.segment);
    default:
        return column(MAT_C_INT32, MAT_T_INT32, file.bin);
    }
}

struct mat_close {
    void operator()(mat_t* m) const { Mat_Close(m); }
};

} // namespace

bool write_mat_file(const std::filesystem::path& path, const std::vector<exported_field>& made_by,
                    const std::vector<exported_file>& files, std::string& error)
{
    // Every field any file has, in the order they first come: a figure one file lacks is [] in
    // its element.
    std::vector<std::string> names = {"place"};
    names.insert(names.end(), std::begin(point_fields), std::end(point_fields));
    const std::size_t first_field = names.size();
    for (const exported_file& f : files)
        for (const exported_field& x : f.fields)
            if (std::find(names.begin(), names.end(), x.name) == names.end())
                names.push_back(x.name);
    variable measurements = struct_array(
        "measurements", files.size(), names,
        [&](std::size_t i, std::size_t n) -> variable {
            const exported_file& f = files[i];
            if (n == 0) return char_text(f.place);
            if (n < first_field) return point_field(f, n - 1);
            for (const exported_field& x : f.fields)
                if (x.name == names[n]) return value_of(x.value);
            return nullptr;
        },
        error);
    std::vector<std::string> root_names;
    for (const exported_field& x : made_by)
        root_names.push_back(x.name);
    variable root = struct_array(
        "made_by", 1, root_names,
        [&](std::size_t, std::size_t n) { return value_of(made_by[n].value); }, error);
    if (!measurements || !root) return false;

    // A header of its own, without the date matio would put there: the same files give the
    // same bytes.
    std::unique_ptr<mat_t, mat_close> mat(
        Mat_CreateVer(name_of(path).c_str(), "MATLAB 5.0 MAT-file, written by trcx", MAT_FT_MAT5));
    if (!mat) {
        error = "matio cannot create " + name_of(path);
        return false;
    }
    if (Mat_VarWrite(mat.get(), measurements.get(), MAT_COMPRESSION_ZLIB) != 0 ||
        Mat_VarWrite(mat.get(), root.get(), MAT_COMPRESSION_ZLIB) != 0) {
        error = "matio cannot write " + name_of(path);
        return false;
    }
    if (Mat_Close(mat.release()) != 0) {
        error = "matio cannot finish " + name_of(path);
        return false;
    }
    return true;
}

} // namespace trcx
