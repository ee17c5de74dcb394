// The writer's unsent feedback as the host keeps it.
import type { FeedbackDraft } from './records';

export type { FeedbackDraft };

export const emptyDraft = (): FeedbackDraft => ({ message: '', email: '', includeDetails: false });
