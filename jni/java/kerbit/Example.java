package kerbit;

/**
 * A first program on the JNI bridge, and the jar's main class: runs the four input vectors of
 * NA2 (circuit 11, NAND(A, B)) through its reference cell and through its cell A/gnd (input A
 * shorted to ground) on the first free board, by voltage, and prints each cell's output per
 * vector. The board is opened under the logical name DEVICE (Kerbit0 by default).
 *
 * <pre>
 *   java -jar /usr/share/java/kerbit.jar [DEVICE]
 *   java -cp /usr/share/java/kerbit.jar kerbit.Example [DEVICE]
 * </pre>
 *
 * <p>Each cell is one exchange: its row and column address, the input bytes (input A in bit 1,
 * B in bit 0), the current monitor off, the chip's 10 ms pause, then one result byte per
 * vector, with output Y0 in bit 1. The addresses are those of {@code kerbittest -list -circuit
 * 11}.
 */
public final class Example {
    private static final String NAME = "kerbit.Example";
    private static final byte BLOCK = 0x00;
    private static final byte COLUMN = 9;
    private static final byte REFERENCE_ROW = 8;
    private static final byte DEFECT_ROW = 10;
    private static final byte[] INPUTS = {0b00, 0b01, 0b10, 0b11};
    /** The chip needs this long after a chunk's inputs are stored before its answers are read. */
    private static final long PAUSE_MILLISECONDS = 10;

    private static final String USAGE = String.join("\n",
        "Usage: java -jar kerbit.jar [DEVICE]",
        "   or: java -cp kerbit.jar kerbit.Example [DEVICE]",
        "Runs the four input vectors of NA2 (circuit 11, NAND(A, B)) through its",
        "reference cell and its cell A/gnd (input A shorted to ground) by voltage,",
        "through the JNI bridge, and prints both cells' output Y per vector, with '*'",
        "where the defective cell answers otherwise than the reference cell. The",
        "board is the first free one, opened under the logical name DEVICE (default",
        "Kerbit0).",
        "",
        "      --help     print this help and exit",
        "      --version  print the version and exit",
        "",
        "Without a board, run it on a virtual one:",
        "  kerbitsim -- java -jar /usr/share/java/kerbit.jar",
        "Its source is jni/java/kerbit/Example.java in the Kerbit sources.",
        "");

    private Example() {}

    /** A library call that returned a status other than KERBIT_OK. */
    private static final class StatusException extends Exception {
        private static final long serialVersionUID = 1L;

        StatusException(String call, int status) {
            super(call + " failed: " + statusName(status) + " (" + status + ")");
        }
    }

    public static void main(String[] arguments) {
        if (arguments.length == 1 && arguments[0].equals("--help")) {
            System.out.print(USAGE);
            return;
        }
        if (arguments.length == 1 && arguments[0].equals("--version")) {
            String version = Example.class.getPackage().getImplementationVersion();
            System.out.println(NAME + " " + (version != null ? version : "(not from the jar)"));
            return;
        }
        if (arguments.length > 1 || (arguments.length == 1 && arguments[0].startsWith("-"))) {
            System.err.println(NAME + ": " + (arguments.length > 1 ? "one DEVICE at most"
                                                                    : "unknown option " + arguments[0]));
            System.err.println("Try 'java -jar kerbit.jar --help' for more information.");
            System.exit(2);
        }
        String device = arguments.length == 1 ? arguments[0] : "Kerbit0";
        try {
            run(device);
        } catch (StatusException e) {
            System.err.println(NAME + ": " + device + ": " + e.getMessage());
            System.exit(1);
        } catch (InterruptedException e) {
            System.err.println(NAME + ": interrupted");
            System.exit(1);
        }
    }

    private static void run(String device) throws StatusException, InterruptedException {
        Handle handle = new Handle();
        check("jKerbitOpen", Driver.jKerbitOpen(handle, device));
        byte[] reference;
        byte[] defect;
        try {
            reference = exchange(handle.handle, REFERENCE_ROW);
            defect = exchange(handle.handle, DEFECT_ROW);
        } finally {
            Driver.jKerbitClose(handle.handle);
        }
        System.out.println("NA2 (circuit 11, NAND(A, B)) on " + device + ", by voltage");
        System.out.println("A B  reference A/gnd");
        for (int k = 0; k < INPUTS.length; ++k) {
            int expected = output(reference[k]);
            int answered = output(defect[k]);
            System.out.printf("%d %d  %-9d %d%s%n", (INPUTS[k] >> 1) & 1, INPUTS[k] & 1, expected,
                              answered, answered != expected ? " *" : "");
        }
    }

    /** One exchange with the cell at (COLUMN, row): one result byte per input vector. */
    private static byte[] exchange(int handle, byte row)
        throws StatusException, InterruptedException {
        check("jKerbitSetRow", Driver.jKerbitSetRow(handle, BLOCK, new byte[] {row}));
        check("jKerbitSetColumn", Driver.jKerbitSetColumn(handle, BLOCK, new byte[] {COLUMN}));
        check("jKerbitSetInput", Driver.jKerbitSetInput(handle, BLOCK, INPUTS));
        check("jKerbitSetBiCMState", Driver.jKerbitSetBiCMState(handle, BLOCK, (byte) 0));
        Thread.sleep(PAUSE_MILLISECONDS);
        Buffer results = new Buffer(INPUTS.length);
        check("jKerbitGetOutput", Driver.jKerbitGetOutput(handle, BLOCK, results));
        return results.buffer;
    }

    /** Output Y0 of a result byte; bit 0 is the current monitor's pass bit. */
    private static int output(byte result) {
        return (result >> 1) & 1;
    }

    private static void check(String call, int status) throws StatusException {
        if (status != Driver.KERBIT_OK) {
            throw new StatusException(call, status);
        }
    }

    private static String statusName(int status) {
        switch (status) {
        case Driver.KERBIT_INVALID_HANDLE:
            return "KERBIT_INVALID_HANDLE";
        case Driver.KERBIT_INVALID_BLOCK:
            return "KERBIT_INVALID_BLOCK";
        case Driver.KERBIT_INVALID_ROW:
            return "KERBIT_INVALID_ROW";
        case Driver.KERBIT_INVALID_COLUMN:
            return "KERBIT_INVALID_COLUMN";
        case Driver.KERBIT_INVALID_INPUT:
            return "KERBIT_INVALID_INPUT";
        case Driver.KERBIT_OPEN_FAILED:
            return "KERBIT_OPEN_FAILED, no such board, or busy";
        case Driver.KERBIT_IO_FAILED:
            return "KERBIT_IO_FAILED";
        case Driver.KERBIT_NO_MEMORY:
            return "KERBIT_NO_MEMORY";
        default:
            return "status";
        }
    }
}
