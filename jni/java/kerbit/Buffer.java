package kerbit;

/** Carries the array that {@link Driver#jKerbitGetOutput} fills with result bytes. */
public class Buffer {
    /** Receives one result byte per cell and vector; its length is the number of bytes wanted. */
    public byte[] buffer;

    public Buffer() {}

    public Buffer(int length) {
        buffer = new byte[length];
    }
}
