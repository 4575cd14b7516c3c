# gdb command `subnormal-states EXPR`: walks the value of EXPR by its declared
# types (structures, base classes, arrays, vector lanes, std::vector contents,
# atomics) and prints every float or double whose value is subnormal, by path,
# then a line "checked N values, M subnormal".
import array
import struct

import gdb


class SubnormalStates(gdb.Command):
    def __init__(self):
        super().__init__("subnormal-states", gdb.COMMAND_DATA)

    def invoke(self, argument, from_tty):
        self.checked = 0
        self.found = []
        self.walk(gdb.parse_and_eval(argument), argument)
        for path, value in self.found[:50]:
            print("subnormal %r at %s" % (value, path))
        print("checked %d values, %d subnormal" % (self.checked, len(self.found)))

    def raw(self, address, count, code, path):
        size = struct.calcsize(code)
        data = gdb.selected_inferior().read_memory(address, count * size)
        values = array.array(code, bytes(data))
        tiny = 2.2250738585072014e-308 if code == "d" else 1.17549435e-38
        self.checked += count
        for i, v in enumerate(values):
            if v != 0.0 and abs(v) < tiny:
                self.found.append(("%s[%d]" % (path, i) if count > 1 else path, v))

    def floating(self, t):
        t = t.strip_typedefs()
        if t.code == gdb.TYPE_CODE_FLT:
            return {4: "f", 8: "d"}.get(t.sizeof)
        return None

    def walk(self, value, path):
        t = value.type.strip_typedefs()
        code = self.floating(t)
        if code:
            self.raw(int(value.address), 1, code, path)
        elif t.code == gdb.TYPE_CODE_ARRAY:
            low, high = t.range()
            element = t.target().strip_typedefs()
            code = self.floating(element)
            if code:  # plain arrays and vector lanes in one read
                self.raw(int(value.address), high - low + 1, code, path)
            else:
                for i in range(low, high + 1):
                    self.walk(value[i], "%s[%d]" % (path, i))
        elif t.code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
            if t.tag and t.tag.startswith("std::vector<"):
                impl = value["_M_impl"]
                start, finish = impl["_M_start"], impl["_M_finish"]
                count = int(finish - start)
                code = self.floating(t.template_argument(0))
                if code and count > 0:
                    self.raw(int(start), count, code, path)
                elif count > 0:
                    for i in range(count):
                        self.walk((start + i).dereference(), "%s[%d]" % (path, i))
                return
            for field in t.fields():
                if not hasattr(field, "bitpos") or field.bitpos is None:
                    continue  # static members
                name = field.name or "<anonymous>"
                self.walk(value[field], path + "." + name)


SubnormalStates()
