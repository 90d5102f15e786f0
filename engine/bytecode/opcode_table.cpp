// The opcode table: one record per opcode 0 to 346, in opcode order.
// {opcode, operand kind, operand count, stack effect, flags}.
//
// Core functions: the stack effect and operands follow from their argument
// specs (a variable spec gives the half 15 and one operand); isdefined takes
// its variable slot as operand; clear, error, warning, rethrow, lasterr,
// lasterror and assert are NP (the interpreter's own effect).
//
// The interpreter's own opcodes: inputs x 16 + outputs when the instruction
// always takes its inputs from the top of the stack and leaves a fixed number
// of values, 15 standing for the first operand (67, 69, 327). NP when it
// jumps or may jump (320-322, 324-326, 329, 330), calls code or ends a frame
// (114, 331-335, 346), or pops a count that no operand gives: the indexing
// opcodes pop only the non-colon indices (104-107, 115, 117), 40 pushes as
// many values as its second operand, 41 only permutes.
#include "engine/bytecode/opcodes.h"

namespace {
constexpr int32_t NP = StackEffectNotPlain;
}

const OpcodeRecord OpcodeTable[OpcodeCount] = {
    {0, 0, 0, 0x00, 1},    // OpcodeNop: no effect
    {1, 0, 0, 0x01, 3},    // OpcodePushZero: pushes 0
    {2, 0, 0, 0x01, 3},    // OpcodePushOne: pushes 1
    {3, 0, 0, 0x01, 3},    // i j
    {4, 0, 0, 0x01, 3},    // pi
    {5, 0, 0, 0x01, 3},    // goldenratio
    {6, 1, 1, 0xF1, 1},    // inf Inf
    {7, 1, 1, 0xF1, 1},    // nan NaN
    {8, 1, 1, 0xF1, 1},    // realmin
    {9, 1, 1, 0xF1, 1},    // realmax
    {10, 1, 1, 0xF1, 3},   // eps
    {11, 1, 1, 0xF1, 1},   // true
    {12, 1, 1, 0xF1, 1},   // false
    {13, 1, 1, 0x01, 3},   // OpcodePushSmallReal: pushes the operand
    {14, 1, 1, 0x01, 3},   // OpcodePushSmallImaginary: pushes the operand times i
    {15, 5, 1, 0x01, 3},   // OpcodePushReal: pushes the double
    {16, 5, 1, 0x01, 3},   // OpcodePushImaginary: pushes the double times i
    {17, 5, 1, 0x01, 3},   // OpcodePushSingle: pushes single(x)
    {18, 5, 1, 0x01, 3},   // OpcodePushSingleImaginary: pushes single(x) times i
    {19, 1, 1, 0x01, 3},   // OpcodePushInt8: pushes an int8
    {20, 1, 1, 0x01, 3},   // OpcodePushInt16: pushes an int16
    {21, 1, 1, 0x01, 3},   // OpcodePushInt32: pushes an int32
    {22, 1, 1, 0x01, 3},   // OpcodePushUint8: pushes a uint8
    {23, 1, 1, 0x01, 3},   // OpcodePushUint16: pushes a uint16
    {24, 1, 1, 0x01, 3},   // OpcodePushUint32: pushes a uint32
    {25, 3, 1, 0x01, 3},   // OpcodePushInt32Wide: pushes an int32
    {26, 3, 1, 0x01, 3},   // OpcodePushUint32Wide: pushes a uint32
    {27, 1, 1, 0x01, 3},   // OpcodePushInt64: pushes an int64
    {28, 1, 1, 0x01, 3},   // OpcodePushUint64: pushes a uint64
    {29, 4, 1, 0x01, 3},   // OpcodePushInt64Wide: pushes an int64
    {30, 4, 1, 0x01, 3},   // OpcodePushUint64Wide: pushes a uint64
    {31, 1, 3, 0x01, 1},   // OpcodePushRange: pushes start:step:end
    {32, 6, 1, 0x01, 1},   // OpcodePushByteString: pushes a char row
    {33, 7, 1, 0x01, 1},   // OpcodePushWideString: pushes a char row
    {34, 8, 2, 0x01, 1},   // OpcodePushByteData: pushes a uint8 column
    {35, 0, 0, 0x01, 1},   // OpcodePushVoid: pushes the void value
    {36, 1, 1, 0x01, 1},   // OpcodePushNamedArgMarker: pushes a named-argument marker
    {37, 6, 1, 0x00, 0},   // OpcodeEchoByteString: writes text only
    {38, 7, 1, 0x00, 0},   // OpcodeEchoWideString: writes text only
    {39, 0, 0, 0x10, 1},   // OpcodePop: removes the top value
    {40, 1, 2, NP, 1},     // OpcodeCopyValues: pushes m copies: m is the second operand
    {41, 1, 2, NP, 1},     // OpcodeRotateValues: permutes the top n values
    {42, 1, 1, 0xF0, 0},   // disp
    {43, 1, 2, 0xFF, 3},   // rat
    {44, 1, 1, 0xF0, 0},   // format
    {45, 1, 1, 0xF1, 0},   // sprintf
    {46, 1, 2, 0xFF, 0},   // fprintf
    {47, 1, 1, 0x2F, 1},   // sscanf
    {48, 1, 2, 0xFF, 0},   // fscanf
    {49, 1, 1, 0xF1, 0},   // fgetl
    {50, 1, 1, 0xF1, 0},   // fgets
    {51, 1, 2, 0xFF, 0},   // fread
    {52, 1, 2, 0xFF, 1},   // sread
    {53, 1, 1, 0xF1, 0},   // fwrite
    {54, 1, 1, 0xF1, 1},   // swrite
    {55, 1, 1, 0xF1, 1},   // bwrite
    {56, 0, 0, 0x10, 0},   // fclose
    {57, 1, 2, 0xFF, 0},   // redirect
    {58, 0, 0, 0x10, 0},   // fflush
    {59, 1, 2, 0xFF, 0},   // fseek
    {60, 0, 0, 0x11, 0},   // ftell
    {61, 0, 0, 0x11, 0},   // feof
    {62, 1, 1, 0xF0, 0},   // clc
    {63, 0, 0, 0x01, 1},   // OpcodePushEmpty: pushes []
    {64, 1, 1, 0xF1, 1},   // horzcat
    {65, 1, 1, 0xF1, 1},   // vertcat
    {66, 1, 1, 0xF1, 1},   // cat
    {67, 1, 1, 0xF1, 1},   // OpcodeMakeList: n values into one list
    {68, 0, 0, 0x21, 1},   // OpcodeAppendToList: list and value into one list
    {69, 1, 1, 0xF1, 1},   // OpcodeAppendValuesToList: list and n - 1 values into one list
    {70, 1, 1, 0xF1, 1},   // join
    {71, 1, 1, 0xF1, 1},   // cell
    {72, 0, 0, 0x11, 1},   // ndims
    {73, 1, 2, 0xFF, 1},   // size
    {74, 0, 0, 0x11, 3},   // length
    {75, 0, 0, 0x11, 3},   // numel
    {76, 1, 1, 0xF1, 3},   // reshape
    {77, 0, 0, 0x11, 3},   // squeeze
    {78, 0, 0, 0x21, 1},   // permute
    {79, 0, 0, 0x21, 1},   // ipermute
    {80, 1, 1, 0xF1, 1},   // zeros
    {81, 1, 1, 0xF1, 1},   // ones
    {82, 1, 1, 0xF1, 1},   // eye
    {83, 1, 1, 0xF1, 0},   // rand
    {84, 1, 1, 0xF1, 0},   // randn
    {85, 1, 1, 0xF1, 0},   // randi
    {86, 0, 0, 0x11, 1},   // magic
    {87, 1, 1, 0xF1, 1},   // colon
    {88, 1, 1, 0xF1, 3},   // sub2ind
    {89, 1, 1, 0x2F, 1},   // ind2sub
    {90, 1, 2, 0x00, 0},   // OpcodeDeclareGlobal: links a slot
    {91, 1, 1, NP, 0},     // clear
    {92, 1, 1, 0x01, 1},   // OpcodeLoadVariable: pushes the variable
    {93, 0, 0, 0x21, 1},   // subsref
    {94, 1, 1, 0x10, 0},   // OpcodeStoreVariable: stores the top value
    {95, 0, 0, 0x31, 1},   // subsasgn
    {96, 1, 1, 0x00, 0},   // OpcodeDisplayVariable: loads, displays and pops
    {97, 1, 1, 0x10, 0},   // OpcodeStoreDisplay: stores the top value and displays it
    {98, 1, 1, 0x10, 0},   // OpcodeDisplayResult: displays and pops the top value
    {99, 1, 1, 0x00, 0},   // OpcodeIncrementVariable: in place
    {100, 1, 1, 0x00, 0},  // OpcodeDecrementVariable: in place
    {101, 1, 1, 0x00, 0},  // OpcodeClearVariable: clears a slot
    {102, 1, 1, 0x11, 1},  // OpcodeSelectField: reference or struct to its field
    {103, 0, 0, 0x21, 1},  // OpcodeSelectDynamicField: reference and name to the field
    {104, 1, 3, NP, 1},    // OpcodeIndexValue: pops the non-colon indices: depends on the mask
    {105, 1, 2, NP, 1},    // OpcodeIndexReference: pops the non-colon indices: depends on the mask
    {106, 1, 3, NP,
     1},  // OpcodeIndexReferenceValue: pops the non-colon indices: depends on the mask
    {107, 1, 2, NP, 1},  // OpcodeIndexDynamicField: pops the non-colon indices: depends on the mask
    {108, 1, 3, 0x01, 1},  // OpcodeIndexBeginning: pushes 1
    {109, 1, 3, 0x01, 1},  // OpcodeIndexEnd: pushes end
    {110, 1, 3, 0x01, 1},  // OpcodeMatrixRow: pushes the row numbers
    {111, 1, 3, 0x01, 1},  // OpcodeMatrixCol: pushes the column numbers
    {112, 1, 1, 0x01, 1},  // OpcodeVariableReference: pushes a reference
    {113, 1, 1, 0x01, 1},  // OpcodeVariableReferenceCreate: pushes a reference
    {114, 0, 0, NP, 1},    // OpcodeResolveReference: may call the function of a pending call
    {115, 1, 3, NP, 1},    // OpcodeEvaluateIndex: pops the non-colon indices: depends on the mask
    {116, 0, 0, 0x20, 0},  // OpcodeAssignReference: stores the value through the reference
    {117, 1, 2, NP, 0},    // OpcodeAssignIndexed: pops the non-colon indices: depends on the mask
    {118, 1, 1, 0xF1, 1},  // nargin
    {119, 1, 1, 0xF1, 1},  // nargout
    {120, 1, 2, 0xFF, 3},  // deal
    {121, 0, 0, 0x01, 1},  // variables
    {122, 0, 0, 0x11, 3},  // uplus
    {123, 0, 0, 0x11, 3},  // uminus
    {124, 0, 0, 0x11, 3},  // conj
    {125, 0, 0, 0x21, 3},  // complex
    {126, 0, 0, 0x11, 3},  // real
    {127, 0, 0, 0x11, 3},  // imag
    {128, 0, 0, 0x11, 3},  // abs
    {129, 0, 0, 0x11, 3},  // angle
    {130, 0, 0, 0x11, 3},  // sign
    {131, 0, 0, 0x11, 3},  // ctranspose
    {132, 0, 0, 0x11, 3},  // transpose
    {133, 0, 0, 0x11, 3},  // fliplr
    {134, 0, 0, 0x11, 3},  // flipud
    {135, 0, 0, 0x21, 3},  // flipdim
    {136, 1, 1, 0xF1, 3},  // rot90
    {137, 1, 2, 0xFF, 1},  // sort
    {138, 1, 1, 0x1F, 3},  // unique
    {139, 1, 1, 0x2F, 3},  // union
    {140, 1, 1, 0x2F, 3},  // intersect
    {141, 1, 1, 0x2F, 3},  // setdiff
    {142, 1, 1, 0x2F, 3},  // setxor
    {143, 0, 0, 0x21, 3},  // ismember
    {144, 0, 0, 0x11, 3},  // fix
    {145, 0, 0, 0x11, 3},  // floor
    {146, 0, 0, 0x11, 3},  // ceil
    {147, 0, 0, 0x11, 3},  // round
    {148, 0, 0, 0x11, 3},  // exp
    {149, 0, 0, 0x11, 3},  // expm1
    {150, 0, 0, 0x11, 3},  // log
    {151, 0, 0, 0x11, 3},  // log10
    {152, 0, 0, 0x11, 3},  // log1p
    {153, 0, 0, 0x11, 3},  // log2
    {154, 0, 0, 0x11, 3},  // reallog
    {155, 0, 0, 0x11, 3},  // sin
    {156, 0, 0, 0x11, 3},  // cos
    {157, 0, 0, 0x11, 3},  // tan
    {158, 0, 0, 0x11, 3},  // sec
    {159, 0, 0, 0x11, 3},  // csc
    {160, 0, 0, 0x11, 3},  // cot
    {161, 0, 0, 0x11, 3},  // sinh
    {162, 0, 0, 0x11, 3},  // cosh
    {163, 0, 0, 0x11, 3},  // tanh
    {164, 0, 0, 0x11, 3},  // sech
    {165, 0, 0, 0x11, 3},  // csch
    {166, 0, 0, 0x11, 3},  // coth
    {167, 0, 0, 0x11, 3},  // asin
    {168, 0, 0, 0x11, 3},  // acos
    {169, 0, 0, 0x11, 3},  // atan
    {170, 0, 0, 0x11, 3},  // asec
    {171, 0, 0, 0x11, 3},  // acsc
    {172, 0, 0, 0x11, 3},  // acot
    {173, 0, 0, 0x21, 3},  // atan2
    {174, 0, 0, 0x11, 3},  // asinh
    {175, 0, 0, 0x11, 3},  // acosh
    {176, 0, 0, 0x11, 3},  // atanh
    {177, 0, 0, 0x11, 3},  // asech
    {178, 0, 0, 0x11, 3},  // acsch
    {179, 0, 0, 0x11, 3},  // acoth
    {180, 0, 0, 0x11, 3},  // sinc
    {181, 0, 0, 0x11, 3},  // sqrt
    {182, 0, 0, 0x11, 3},  // realsqrt
    {183, 0, 0, 0x11, 3},  // det
    {184, 1, 1, 0xF1, 3},  // sum
    {185, 1, 1, 0xF1, 3},  // prod
    {186, 1, 1, 0xF1, 3},  // mean
    {187, 1, 1, 0xF1, 3},  // median
    {188, 1, 1, 0xF1, 3},  // var
    {189, 1, 1, 0xF1, 3},  // std
    {190, 1, 1, 0xF1, 3},  // moment
    {191, 1, 1, 0xF1, 3},  // skewness
    {192, 1, 1, 0xF1, 3},  // kurtosis
    {193, 1, 1, 0xF1, 3},  // cov
    {194, 1, 1, 0xF1, 3},  // cumsum
    {195, 1, 1, 0xF1, 3},  // cumprod
    {196, 1, 1, 0xF1, 3},  // diag
    {197, 1, 1, 0xF1, 1},  // tril
    {198, 1, 1, 0xF1, 1},  // triu
    {199, 1, 1, 0xF1, 1},  // repmat
    {200, 1, 2, 0xFF, 1},  // ndgrid
    {201, 1, 2, 0xFF, 1},  // meshgrid
    {202, 0, 0, 0x11, 1},  // trace
    {203, 1, 1, 0xF1, 1},  // diff
    {204, 0, 0, 0x21, 1},  // kron
    {205, 0, 0, 0x11, 3},  // ischar
    {206, 0, 0, 0x11, 3},  // setstr
    {207, 1, 1, 0xF1, 1},  // char
    {208, 0, 0, 0x11, 3},  // double
    {209, 0, 0, 0x11, 3},  // single
    {210, 0, 0, 0x11, 3},  // int8
    {211, 0, 0, 0x11, 3},  // int16
    {212, 0, 0, 0x11, 3},  // int32
    {213, 0, 0, 0x11, 3},  // uint8
    {214, 0, 0, 0x11, 3},  // uint16
    {215, 0, 0, 0x11, 3},  // uint32
    {216, 0, 0, 0x11, 3},  // int64
    {217, 0, 0, 0x11, 3},  // uint64
    {218, 0, 0, 0x11, 3},  // isnumeric
    {219, 0, 0, 0x11, 3},  // isfloat
    {220, 0, 0, 0x11, 3},  // isinteger
    {221, 0, 0, 0x11, 3},  // isscalar
    {222, 0, 0, 0x11, 3},  // isvector
    {223, 0, 0, 0x11, 3},  // iscolumn
    {224, 0, 0, 0x11, 3},  // isrow
    {225, 0, 0, 0x11, 3},  // ismatrix
    {226, 0, 0, 0x11, 3},  // swapbytes
    {227, 0, 0, 0x21, 1},  // cast
    {228, 0, 0, 0x21, 1},  // typecast
    {229, 0, 0, 0x11, 3},  // isletter
    {230, 1, 1, 0x11, 1},  // isdefined
    {231, 0, 0, 0x11, 3},  // isdigit
    {232, 0, 0, 0x11, 3},  // isspace
    {233, 0, 0, 0x11, 1},  // upper
    {234, 0, 0, 0x11, 1},  // lower
    {235, 1, 1, 0xF1, 1},  // strcmp
    {236, 1, 1, 0xF1, 1},  // strcmpi
    {237, 0, 0, 0x21, 1},  // strfind
    {238, 1, 1, 0xF1, 1},  // strmatch
    {239, 0, 0, 0x31, 1},  // strrep
    {240, 0, 0, 0x11, 1},  // deblank
    {241, 0, 0, 0x11, 1},  // strtrim
    {242, 1, 2, 0xFF, 1},  // strtok
    {243, 0, 0, 0x21, 3},  // plus
    {244, 0, 0, 0x21, 3},  // minus
    {245, 0, 0, 0x21, 3},  // mtimes
    {246, 0, 0, 0x21, 3},  // mrdivide
    {247, 0, 0, 0x21, 3},  // mldivide
    {248, 0, 0, 0x21, 3},  // times
    {249, 0, 0, 0x21, 3},  // rdivide
    {250, 0, 0, 0x21, 3},  // ldivide
    {251, 0, 0, 0x21, 3},  // rem
    {252, 0, 0, 0x21, 3},  // mod
    {253, 1, 1, 0xF1, 3},  // conv
    {254, 1, 1, 0xF1, 1},  // conv2
    {255, 1, 1, 0x2F, 1},  // deconv
    {256, 1, 2, 0xFF, 1},  // filter
    {257, 0, 0, 0x21, 3},  // addpol
    {258, 0, 0, 0x21, 3},  // mpower
    {259, 0, 0, 0x21, 3},  // power
    {260, 0, 0, 0x21, 3},  // realpow
    {261, 0, 0, 0x11, 3},  // inv
    {262, 0, 0, 0x21, 3},  // eq
    {263, 0, 0, 0x21, 3},  // ne
    {264, 0, 0, 0x21, 3},  // same
    {265, 0, 0, 0x21, 3},  // unsame
    {266, 1, 1, 0xF1, 3},  // isequal
    {267, 0, 0, 0x21, 3},  // lt
    {268, 0, 0, 0x21, 3},  // gt
    {269, 0, 0, 0x21, 3},  // le
    {270, 0, 0, 0x21, 3},  // ge
    {271, 0, 0, 0x21, 3},  // and
    {272, 0, 0, 0x21, 3},  // or
    {273, 0, 0, 0x21, 3},  // xor
    {274, 0, 0, 0x11, 3},  // not
    {275, 1, 1, 0xF1, 3},  // any
    {276, 1, 1, 0xF1, 3},  // all
    {277, 1, 2, 0xFF, 3},  // min
    {278, 1, 2, 0xFF, 3},  // max
    {279, 1, 1, 0xF1, 1},  // cross
    {280, 1, 1, 0xF1, 3},  // dot
    {281, 1, 2, 0xFF, 1},  // find
    {282, 0, 0, 0x11, 1},  // nnz
    {283, 0, 0, 0x11, 1},  // isempty
    {284, 0, 0, 0x11, 3},  // islogical
    {285, 0, 0, 0x11, 3},  // logical
    {286, 0, 0, 0x11, 3},  // isfinite
    {287, 0, 0, 0x11, 3},  // isinf
    {288, 0, 0, 0x11, 3},  // isnan
    {289, 1, 1, 0xF1, 1},  // exist
    {290, 1, 1, 0xF1, 1},  // num2list
    {291, 1, 1, 0xF1, 1},  // num2cell
    {292, 0, 0, 0x11, 1},  // list2num
    {293, 0, 0, 0x11, 1},  // islist
    {294, 0, 0, 0x11, 1},  // iscell
    {295, 0, 0, 0x21, 1},  // replist
    {296, 1, 1, 0xF1, 1},  // struct
    {297, 1, 1, 0xF1, 1},  // structarray
    {298, 0, 0, 0x11, 1},  // struct2cell
    {299, 1, 1, 0xF1, 1},  // cell2struct
    {300, 0, 0, 0x11, 1},  // isstruct
    {301, 0, 0, 0x21, 1},  // isfield
    {302, 0, 0, 0x21, 1},  // getfield
    {303, 0, 0, 0x31, 1},  // setfield
    {304, 0, 0, 0x21, 1},  // rmfield
    {305, 0, 0, 0x11, 1},  // fieldnames
    {306, 1, 2, 0xFF, 1},  // orderfields
    {307, 1, 1, 0xF1, 1},  // class
    {308, 0, 0, 0x11, 1},  // isobject
    {309, 0, 0, 0x21, 1},  // isa
    {310, 1, 1, 0x1F, 1},  // methods
    {311, 1, 1, 0xF0, 0},  // inferiorto
    {312, 1, 1, 0xF0, 0},  // superiorto
    {313, 1, 1, 0x1F, 0},  // eval
    {314, 1, 2, 0xFF, 0},  // feval
    {315, 1, 2, 0xFF, 0},  // builtin
    {316, 1, 1, 0xF1, 1},  // inline
    {317, 0, 0, 0x11, 0},  // str2fun
    {318, 1, 1, 0x11, 0},  // OpcodeMakeFunctionReference: name to function reference
    {319, 0, 0, 0x11, 1},  // fun2str
    {320, 1, 1, NP, 0},    // OpcodeJump: jump
    {321, 1, 1, NP, 0},    // OpcodeJumpIfTrue: conditional jump
    {322, 1, 1, NP, 0},    // OpcodeJumpIfFalse: conditional jump
    {323, 1, 1, 0x00, 0},  // OpcodeSkip: skips its operand
    {324, 1, 1, NP, 0},    // OpcodeCaseTest: conditional jump
    {325, 1, 1, NP, 0},    // OpcodeForNextElement: pushes a value or jumps
    {326, 1, 1, NP, 0},    // OpcodeForNextRange: pushes a value or jumps
    {327, 1, 1, 0xF1, 1},  // OpcodeForRange: n bounds to one packed range
    {328, 0, 0, 0x11, 0},  // OpcodeRangeLastValue: packed range to its last value
    {329, 1, 1, NP, 0},    // OpcodeOrElse: keeps the condition or pops it
    {330, 1, 1, NP, 0},    // OpcodeAndThen: keeps the condition or pops it
    {331, 1, 3, NP, 0},    // OpcodeCallFunction: calls code: entry, nin, nout
    {332, 1, 3, NP, 0},    // OpcodeUnusedCall: rejected
    {333, 1, 2, NP, 0},    // OpcodeCallValue: calls code; the empty argument list is optional
    {334, 0, 0, NP, 0},    // OpcodeReturn: ends the frame
    {335, 0, 0, NP, 0},    // OpcodeEnd: ends the unit
    {336, 1, 1, NP, 0},    // error
    {337, 1, 1, NP, 0},    // warning
    {338, 0, 0, NP, 0},    // rethrow
    {339, 1, 1, NP, 1},    // lasterr
    {340, 0, 0, NP, 1},    // lasterror
    {341, 0, 0, 0x01, 1},  // OpcodePushCaughtError: pushes the caught error
    {342, 1, 2, 0x00, 0},  // OpcodeTry: sets the handler
    {343, 1, 2, 0x00, 1},  // OpcodeLine: sets the line
    {344, 0, 0, 0x01, 1},  // info
    {345, 1, 1, NP, 1},    // assert
    {346, 0, 0, NP, 0},    // OpcodeEndThread: ends the thread
};
